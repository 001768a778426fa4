// Transfer speed test action of the main dialog.
// Until the speed-test job lands these actions do nothing, and the button update keeps
// their buttons disabled. This file goes when they are built.
#include <QCoreApplication>
#include <cstdio>

#include "jobs/speedtestparam.h"
#include "mainwindow/zelmcontrol.h"
#include "program/globals.h"

// The automatic speed test is asked for from the command line; a script must
// not wait for a job that does not come, nor read its absence as a pass.
void CZelMControl::slSpeedTest()
{
    if (!g_bAutoMode)
        return;
    SPEEDTESTPARAM stStd, stFifo;
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    const QString sRefusal = FillAutoSpeedTest(AutoSpeedTestOptionsFromGlobals(), &stStd, &stFifo, &stHd);
    if (!sRefusal.isEmpty())
        fprintf(stderr, "zelm_control: speed test: %s\n", sRefusal.toLocal8Bit().constData());
    fprintf(stderr, "zelm_control: the transfer speed test is not available in this version\n");
    g_lExitCode = 2;
    QCoreApplication::exit(2);
}
