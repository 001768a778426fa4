// Test hook linked into a copy of the program (the probe): it reports every
// message box on standard output and answers it, reports the main window once
// it is shown and then closes it, so that a test can run the whole program as a
// process and read what a user would have seen. It also reports a job window
// whose job is over and can then close it and the main window after it.
//
// Lines written (fields separated by tabs, line feeds in texts written as \n):
//   BOX <icon> <title> <text>      icon: information, warning, critical, question
//   WINDOW <title>                 the main window became visible
//   MAPPING <value>                "Device Mapping" of the setup file at that moment
//   JOB <line>                     a job window is idle after its job; the log's last line
//   IDLE                           the main window is in front again after the probe closed a job window
//
// ZELM_PROBE_QUIT: "close" (default) closes the window, "button" clicks Quit,
// "stdin" closes it once a line (or the end) arrives on standard input,
// "none" leaves it open.
// ZELM_PROBE_JOB: "<job>,<main>", each "close", "button" or "none": how the
// job window is ended once its job is over, and then the main window. Unset:
// job windows are left alone.
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextEdit>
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
QPointer<QWidget> g_poJobReported;
bool g_bJobEnded = false;      // the probe ended a job window
bool g_bMainEnded = false;     // ... and then dealt with the main window

// "close" closes the window, "button" clicks its Quit button, "stdin" closes
// it once a line (or the end) arrives on standard input, anything else leaves
// it open; all happen once control is back in the event loop.
void EndWindow(QWidget* poWindow, const QByteArray& sHow)
{
    if (sHow == "button") {
        if (auto* poQuit = poWindow->findChild<QPushButton*>(QStringLiteral("m_poButtonQuit")))
            QTimer::singleShot(0, poQuit, &QPushButton::click);
    } else if (sHow == "close") {
        QTimer::singleShot(0, poWindow, &QWidget::close);
    } else if (sHow == "stdin") {
        auto* poInput = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, poWindow);
        QPointer<QWidget> poGuarded(poWindow);
        QObject::connect(poInput, &QSocketNotifier::activated, [poInput, poGuarded]() {
            char acLine[64];
            if (read(STDIN_FILENO, acLine, sizeof(acLine)) < 0) {
                // the end of the input closes the window as well
            }
            poInput->setEnabled(false);
            if (poGuarded)
                QTimer::singleShot(0, poGuarded.data(), &QWidget::close);
        });
    }
}

QWidget* VisibleMainWindow()
{
    for (QWidget* poWidget : QApplication::topLevelWidgets()) {
        if (poWidget->objectName() == QLatin1String("zelmcontrolDialog") && poWidget->isVisible())
            return poWidget;
    }
    return nullptr;
}

// Part i (0 job window, 1 main window) of ZELM_PROBE_JOB.
QByteArray JobAction(int i)
{
    return qgetenv("ZELM_PROBE_JOB").split(',').value(i);
}

// Called while nothing modal is up.
void ReportWindow()
{
    QWidget* poWidget = VisibleMainWindow();
    if (!poWidget)
        return;
    if (g_bJobEnded && !g_bMainEnded) {
        g_bMainEnded = true;
        Emit(QStringLiteral("IDLE"));
        EndWindow(poWidget, JobAction(1));
    }
    if (g_bWindowReported)
        return;
    g_bWindowReported = true;
    Emit(QStringLiteral("WINDOW\t%1").arg(Escaped(poWidget->windowTitle())));
    uint32_t dwMapping = 0;
    if (SetupReadInt("", "Device Mapping", &dwMapping, 0, false))
        Emit(QStringLiteral("MAPPING\t%1").arg(dwMapping));
    else
        Emit(QStringLiteral("MAPPING\tnone"));
    const QByteArray sQuit = qgetenv("ZELM_PROBE_QUIT");
    EndWindow(poWidget, sQuit.isEmpty() ? QByteArray("close") : sQuit);
}

// Called while another modal dialog is up: a job window is reported once its
// job is over (Cancel off again after the start), and ended as asked.
void WatchJob(QWidget* poModal)
{
    if (poModal->objectName() != QLatin1String("functiondialog") || poModal == g_poJobReported)
        return;
    const auto* poCancel = poModal->findChild<QPushButton*>(QStringLiteral("m_poButtonCancel"));
    const auto* poLog = poModal->findChild<QTextEdit*>(QStringLiteral("m_poLog"));
    if (!poCancel || !poLog || poCancel->isEnabled())
        return;
    g_poJobReported = poModal;
    const QStringList listLines = poLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    Emit(QStringLiteral("JOB\t%1").arg(Escaped(listLines.isEmpty() ? QString() : listLines.last())));
    const QByteArray sHow = JobAction(0);
    if (sHow == "close" || sHow == "button") {
        g_bJobEnded = true;
        EndWindow(poModal, sHow);
    }
}

void StartProbe()
{
    auto* poAnswerer = new CUiAnswerer(20);
    poAnswerer->setParent(QCoreApplication::instance());
    poAnswerer->fnSeen = &ReportBox;
    poAnswerer->fnIdle = &ReportWindow;
    poAnswerer->fnModal = &WatchJob;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
