// Test helper: the record of a hard-disk speed test that runs, for the block
// sizes lMinKB .. lMaxKB (doubling) over a test file of lFileMB in sDir.
#ifndef ZELM_HDTESTPARAM_H
#define ZELM_HDTESTPARAM_H

#include <QString>
#include <cstdint>

#include "jobs/speedtestparam.h"

inline HDTESTPARAM HdTestParam(const QString& sDir, int32_t lMinKB, int32_t lMaxKB, int32_t lFileMB)
{
    HDTESTPARAM st;
    InitHdTestParam(&st);
    st.bRun = true;
    st.lMinKB = lMinKB;
    st.lMaxKB = lMaxKB;
    st.lFileSizeMB = lFileMB;
    st.sDir = sDir;
    return st;
}

#endif
