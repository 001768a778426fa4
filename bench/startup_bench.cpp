// Start-up cost: the main dialog's construction on the sample lab until its
// window is shown and its tree filled, beside the construction and showing of
// the same form alone on a plain QDialog (no driver). Reports the medians and
// the overhead ratio (main - form) / form; the goal is below 0.3. A breakdown
// follows: the enumeration and the tree rebuild of a refresh, timed apart.
//
//   startup_bench [repetitions]     (default 15)
//
// Runs offscreen against the stand-in driver and the sample lab in a private
// HOME; it sets that up itself and starts itself again with it.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "uianswerer.h"
#include "program/globals.h"
#include "ui_zelmcontrol.h"
#include "mainwindow/zelmcontrol.h"

namespace {

int g_lBoxesClosed = 0;

double Median(std::vector<double> vecValues)
{
    std::sort(vecValues.begin(), vecValues.end());
    const size_t n = vecValues.size();
    return n % 2 ? vecValues[n / 2] : (vecValues[n / 2 - 1] + vecValues[n / 2]) / 2.0;
}

// Each timing covers construction and showing (with the events that showing
// posts); the destruction afterwards is not timed.
double TimeFormAlone()
{
    QElapsedTimer oTimer;
    oTimer.start();
    QDialog oDialog;
    Ui::zelmcontrolDialog oForm;
    oForm.setupUi(&oDialog);
    oDialog.show();
    QCoreApplication::processEvents();
    return oTimer.nsecsElapsed() / 1e6;
}

double TimeMainDialog(int* plCards)
{
    QElapsedTimer oTimer;
    oTimer.start();
    bool bStartError = false;
    CZelMControl oDialog(&bStartError, 0, nullptr,
                         Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                             | Qt::WindowMaximizeButtonHint);
    oDialog.show();
    QCoreApplication::processEvents();
    const double dMs = oTimer.nsecsElapsed() / 1e6;
    *plCards = oDialog.m_listLocalCards.size();
    if (bStartError || oDialog.m_poCards->topLevelItemCount() == 0)
        *plCards = -1;
    return dMs;
}

// Re-executes the program with the environment of the measurement; the child
// removes the private HOME when it is done.
void PrepareEnvironment(char** argv)
{
    if (qEnvironmentVariableIsSet("ZELM_BENCH_HOME"))
        return;
    QTemporaryDir oHome;
    if (!oHome.isValid()) {
        fprintf(stderr, "startup_bench: no temporary folder\n");
        exit(1);
    }
    oHome.setAutoRemove(false);
    const QByteArray sHome = oHome.path().toLocal8Bit();
    setenv("ZELM_BENCH_HOME", sHome.constData(), 1);
    setenv("HOME", sHome.constData(), 1);
    setenv("XDG_CONFIG_HOME", (sHome + "/.config").constData(), 1);
    setenv("ZELM_SIM_STATE_DIR", (sHome + "/simstate").constData(), 1);
    setenv("LD_LIBRARY_PATH", ZELM_SIMDRIVER_DIR, 1);
    setenv("ZELM_SIM_CONFIG", ZELM_BENCH_SOURCE_DIR "/simdriver/lab.conf", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (chdir(sHome.constData()) != 0)
        perror("startup_bench: chdir");
    execv("/proc/self/exe", argv);
    perror("startup_bench: exec");
    exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    PrepareEnvironment(argv);
    struct RemoveHome {
        ~RemoveHome() { QDir(qEnvironmentVariable("ZELM_BENCH_HOME")).removeRecursively(); }
    } oRemoveHome;

    QApplication oApp(argc, argv);
    // A box waits for a person, which is no cost of the program: in automatic
    // mode the dialog writes its boxes to the error output instead.
    g_bAutoMode = true;
    const int lRepetitions = argc > 1 ? std::max(3, atoi(argv[1])) : 15;

    // A box would stop the measurement: close it and say so.
    CUiAnswerer oBoxes(5);
    oBoxes.fnSeen = [](const CSeenUi& stSeen) {
        if (stSeen.eKind != CSeenUi::Box)
            return;
        fprintf(stderr, "startup_bench: closed box \"%s\": %s\n", qPrintable(stSeen.sTitle), qPrintable(stSeen.sText));
        ++g_lBoxesClosed;
    };

    int lCards = 0;
    TimeFormAlone();   // warm-up: plugins, fonts, resources
    TimeMainDialog(&lCards);
    if (lCards < 0) {
        fprintf(stderr, "startup_bench: the main dialog did not start on the sample lab\n");
        return 1;
    }

    std::vector<double> vecForm, vecMain;
    for (int i = 0; i < lRepetitions; ++i) {
        if (i % 2) {
            vecForm.push_back(TimeFormAlone());
            vecMain.push_back(TimeMainDialog(&lCards));
        } else {
            vecMain.push_back(TimeMainDialog(&lCards));
            vecForm.push_back(TimeFormAlone());
        }
    }
    // Where the difference goes: a refresh's enumeration and its tree rebuild,
    // each timed on its own on one dialog.
    std::vector<double> vecEnum, vecTree;
    {
        bool bStartError = false;
        CZelMControl oDialog(&bStartError, 0);
        for (int i = 0; i < lRepetitions; ++i) {
            QCoreApplication::processEvents();
            QElapsedTimer oTimer;
            oTimer.start();
            emit oDialog.sigCleanDriver(false);
            emit oDialog.sigReloadDriver();
            vecEnum.push_back(oTimer.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
            oTimer.start();
            emit oDialog.sigUpdateInfo();
            vecTree.push_back(oTimer.nsecsElapsed() / 1e6);
        }
    }

    const double dForm = Median(vecForm);
    const double dMain = Median(vecMain);
    const double dOverhead = (dMain - dForm) / dForm;
    printf("repetitions        %d\n", lRepetitions);
    printf("local records      %d\n", lCards);
    printf("form alone         %.2f ms (median)\n", dForm);
    printf("main dialog        %.2f ms (median)\n", dMain);
    printf("overhead ratio     %.3f  (goal < 0.3)\n", dOverhead);
    printf("  of it, per refresh: enumeration %.2f ms, driver info and tree %.2f ms (medians)\n", Median(vecEnum),
           Median(vecTree));
    if (g_lBoxesClosed)
        printf("message boxes      %d closed (their time is included)\n", g_lBoxesClosed);
    return 0;
}
