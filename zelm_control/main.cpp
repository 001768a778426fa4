#include <QApplication>
#include <QSettings>
#include <QTimer>

#include "program/globals.h"
#include "program/quitsignals.h"
#include "mainwindow/zelmcontrol.h"

int main(int argc, char** argv)
{
    // The version query needs no display: answer it before Qt is started.
    ParseCommandLine(argc, argv);
    if (g_lReturnVersion)
        return g_lReturnVersion;
    ResetCommandLineGlobals();

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication oApp(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("korvanex-zelmcontrol.desktop"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvanex GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("ZelMControl"));

    if (!ParseCommandLine(argc, argv))
        return 0;
    if (g_lReturnVersion)
        return g_lReturnVersion;

    // From here on a quit signal ends the program through its normal way out
    // (constructed before the dialog, so it outlives the dialog's destructor).
    CQuitSignals oQuitSignals;

    QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    const QString sStyleKey = QStringLiteral("Customstyle");
    const int lCustomStyle = oSettings.contains(sStyleKey) ? oSettings.value(sStyleKey).toInt() : 0;

    bool bStartError = false;
    CZelMControl oDialog(&bStartError, lCustomStyle, nullptr,
                         Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                             | Qt::WindowMaximizeButtonHint);
    // A signal handled while the start showed a box has ended that box only.
    if (oQuitSignals.ReceivedSignal())
        return CQuitSignals::ExitCodeFor(oQuitSignals.ReceivedSignal());
    // A script must never read a start that ended early as a passed test.
    if (bStartError)
        return g_bAutoMode ? 2 : 0;

    if (g_bAutoMode && g_bStartMinimized)
        oDialog.showMinimized();
    else
        oDialog.show();

    if (g_lAutoTest == 1)
        QTimer::singleShot(0, &oDialog, SLOT(slMemTest()));
    else if (g_lAutoTest > 1)
        QTimer::singleShot(0, &oDialog, SLOT(slSpeedTest()));

    const int lLoopResult = oApp.exec();
    // A quit signal ends every run with its own code, whatever ended the loop
    // after it.
    if (oQuitSignals.ReceivedSignal())
        return CQuitSignals::ExitCodeFor(oQuitSignals.ReceivedSignal());
    // An automatic run ends with its job's result, also when the windows
    // stayed open after it (-w-1) and were closed by hand.
    return g_bAutoMode ? g_lExitCode.load() : lLoopResult;
}
