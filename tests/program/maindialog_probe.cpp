// Test hook linked into a copy of the program (the probe): it reports every
// message box on standard output and answers it, reports the main window once
// it is shown and then closes it, so that a test can run the whole program as a
// process and read what a user would have seen.
//
// Lines written (fields separated by tabs, line feeds in texts written as \n):
//   BOX <icon> <title> <text>      icon: information, warning, critical, question
//   WINDOW <title>                 the main window became visible
//   MAPPING <value>                "Device Mapping" of the setup file at that moment
//
// ZELM_PROBE_QUIT: "close" (default) closes the window, "button" clicks Quit,
// "stdin" closes it once a line (or the end) arrives on standard input,
// "none" leaves it open.
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

#include "setupfile/setupfile.h"
#include "uianswerer.h"
#include "versioncheckoff.h"

namespace {

QString Escaped(QString sText)
{
    return sText.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

void Emit(const QString& sLine)
{
    fprintf(stdout, "%s\n", sLine.toUtf8().constData());
    fflush(stdout);
}

void ReportBox(const CSeenUi& stSeen)
{
    if (stSeen.eKind != CSeenUi::Box)
        return;
    Emit(QStringLiteral("BOX\t%1\t%2\t%3")
             .arg(QLatin1String(CSeenUi::IconName(stSeen.eIcon)), Escaped(stSeen.sTitle), Escaped(stSeen.sText)));
}

bool g_bWindowReported = false;

// Called while nothing modal is up.
void ReportWindow()
{
    if (g_bWindowReported)
        return;
    for (QWidget* poWidget : QApplication::topLevelWidgets()) {
        if (poWidget->objectName() != QLatin1String("zelmcontrolDialog") || !poWidget->isVisible())
            continue;
        g_bWindowReported = true;
        Emit(QStringLiteral("WINDOW\t%1").arg(Escaped(poWidget->windowTitle())));
        uint32_t dwMapping = 0;
        if (SetupReadInt("", "Device Mapping", &dwMapping, 0, false))
            Emit(QStringLiteral("MAPPING\t%1").arg(dwMapping));
        else
            Emit(QStringLiteral("MAPPING\tnone"));
        const QByteArray sQuit = qgetenv("ZELM_PROBE_QUIT");
        if (sQuit == "none")
            return;
        if (sQuit == "stdin") {
            auto* poInput = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, poWidget);
            QPointer<QWidget> poWindow(poWidget);
            QObject::connect(poInput, &QSocketNotifier::activated, [poInput, poWindow]() {
                char acLine[64];
                if (read(STDIN_FILENO, acLine, sizeof(acLine)) < 0) {
                    // the end of the input closes the window as well
                }
                poInput->setEnabled(false);
                if (poWindow)
                    QTimer::singleShot(0, poWindow.data(), &QWidget::close);
            });
            return;
        }
        if (sQuit == "button") {
            if (auto* poQuit = poWidget->findChild<QPushButton*>(QStringLiteral("m_poButtonQuit")))
                QTimer::singleShot(0, poQuit, &QPushButton::click);
        } else {
            QTimer::singleShot(0, poWidget, &QWidget::close);
        }
        return;
    }
}

void StartProbe()
{
    auto* poAnswerer = new CUiAnswerer(20);
    poAnswerer->setParent(QCoreApplication::instance());
    poAnswerer->fnSeen = &ReportBox;
    poAnswerer->fnIdle = &ReportWindow;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
