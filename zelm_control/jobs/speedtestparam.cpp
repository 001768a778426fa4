/*
 * Supplies, stores and checks the parameters of the speed tests. Built-in values can fill the
 * records, the setup file's section replaces them, and for an automatic run the command-line
 * options come on top before the result is checked. Reading and writing go through small helpers
 * that share one section name, so both directions use the same keys and number format. Problems
 * come back as text, where an empty string means that the run may start. The free-space query
 * serves these checks as well as the set-up dialog.
 */
#include "jobs/speedtestparam.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/statvfs.h>

#include <limits>

#include "devices/cardinfo.h"
#include "program/globals.h"
#include "setupfile/setupfile.h"

// Leaves a record that cannot run as it stands, since RangeProblem refuses sizes of 0;
// SetSpeedTestTableDefaults gives usable sizes.
void InitHdTestParam(HDTESTPARAM* pstParam)
{
    if (!pstParam)
        return;
    pstParam->bRun = false;
    pstParam->bWriteOnly = false;
    pstParam->lMinKB = 0;
    pstParam->lMaxKB = 0;
    pstParam->lFileSizeMB = 0;
    pstParam->sDir.clear();
}

void SetSpeedTestTableDefaults(SPEEDTESTPARAM* pstStd, SPEEDTESTPARAM* pstFifo, HDTESTPARAM* pstHd)
{
    // The values in braces follow the member order of the struct, so reordering its members
    // changes their meaning here.
    if (pstStd)
        *pstStd = SPEEDTESTPARAM{false, SPEEDTEST_DEF_STANDARD_MIN, SPEEDTEST_DEF_STANDARD_MAX, true, true};
    // Both FIFO directions start off, because they depend on the card or the command line.
    if (pstFifo)
        *pstFifo = SPEEDTESTPARAM{false, SPEEDTEST_DEF_FIFO_MIN, SPEEDTEST_DEF_FIFO_MAX, false, false};
    if (pstHd) {
        pstHd->bRun = false;
        pstHd->bWriteOnly = false;
        pstHd->lMinKB = SPEEDTEST_DEF_HD_MIN;
        pstHd->lMaxKB = SPEEDTEST_DEF_HD_MAX;
        pstHd->lFileSizeMB = SPEEDTEST_DEF_HD_FILESIZE_MB;
        pstHd->sDir = QDir::tempPath();
    }
}

namespace {

// The target is written only on success, so a failed read leaves the field as it was.
bool ReadInt(const char* pszKey, uint32_t dwDefault, int32_t* plValue)
{
    uint32_t dwValue = 0;
    if (!SetupReadInt(SPEEDTEST_SECTION, pszKey, &dwValue, dwDefault, true))
        return false;
    *plValue = static_cast<int32_t>(dwValue);
    return true;
}

// Passes 1 as the default, so it suits only switches that are on unless stored otherwise.
bool ReadBool(const char* pszKey, bool* pbValue)
{
    int32_t lValue = 0;
    if (!ReadInt(pszKey, 1, &lValue))
        return false;
    *pbValue = lValue != 0;
    return true;
}

// A negative number is stored as its unsigned 32-bit pattern, and the cast in ReadInt turns it
// back: -1 is written as 4294967295 and read as -1.
bool WriteInt(const char* pszKey, int32_t lValue)
{
    return SetupWriteInt(SPEEDTEST_SECTION, pszKey, static_cast<uint32_t>(lValue), true);
}

} // namespace

// Stops at the first key that fails, which leaves the records partly updated, so a false result
// means they must not be used as a set. The three records must exist; only pbDirCut may be null.
bool ReadSpeedTestDefaults(SPEEDTESTPARAM* pstStd, SPEEDTESTPARAM* pstFifo, HDTESTPARAM* pstHd, bool bFifoWrite,
                           bool bFifoRead, bool* pbDirCut)
{
    if (pbDirCut)
        *pbDirCut = false;
    if (!SetupSectionExists(SPEEDTEST_SECTION, true))
        return false;
    if (!ReadInt("StandardMax", SPEEDTEST_DEF_STANDARD_MAX, &pstStd->lMaxKB) ||
        !ReadInt("StandardMin", SPEEDTEST_DEF_STANDARD_MIN, &pstStd->lMinKB) ||
        !ReadBool("StandardRead", &pstStd->bRead) || !ReadBool("StandardWrite", &pstStd->bWrite) ||
        !ReadBool("StandardRun", &pstStd->bRun) || !ReadInt("FifoMax", SPEEDTEST_DEF_FIFO_MAX, &pstFifo->lMaxKB) ||
        !ReadInt("FifoMin", SPEEDTEST_DEF_FIFO_MIN, &pstFifo->lMinKB))
        return false;
    bool bFifoReadKey = false;   // read (and created) for the file's sake; the card decides the directions
    if (!ReadBool("FifoRead", &bFifoReadKey))
        return false;
    pstFifo->bRead = bFifoRead;
    pstFifo->bWrite = bFifoWrite;
    int32_t lWriteOnly = 0;
    if (!ReadBool("FifoRun", &pstFifo->bRun) ||
        !ReadInt("HdTestfilesize", SPEEDTEST_DEF_HD_FILESIZE_MB, &pstHd->lFileSizeMB) ||
        !ReadInt("HdMax", SPEEDTEST_DEF_HD_MAX, &pstHd->lMaxKB) || !ReadInt("HdMin", SPEEDTEST_DEF_HD_MIN, &pstHd->lMinKB))
        return false;
    // A buffer larger than a record keeps, so that a cut folder is noticed.
    char szDir[SETUP_MAX_LINE + 1] = {};
    const QByteArray oTemp = QDir::tempPath().toLatin1();
    if (!SetupReadString(SPEEDTEST_SECTION, "HdDir", szDir, sizeof(szDir), oTemp.constData(), true))
        return false;
    QByteArray oDir(szDir);
    // In Latin-1 one byte is one character, so the byte count can be compared with the limit
    // directly.
    if (oDir.size() > SPEEDTEST_DIR_MAX_LEN) {
        oDir.truncate(SPEEDTEST_DIR_MAX_LEN);
        if (pbDirCut)
            *pbDirCut = true;
    }
    pstHd->sDir = QString::fromLatin1(oDir);
    // Read as a number because this switch has to default to 0, while ReadBool defaults to 1.
    if (!ReadInt("HdWriteOnly", 0, &lWriteOnly))
        return false;
    pstHd->bWriteOnly = lWriteOnly != 0;
    return ReadBool("HdRun", &pstHd->bRun);
}

bool SpeedTestDirStorable(const QString& sDir)
{
    if (sDir.size() > SPEEDTEST_DIR_MAX_LEN)
        return false;
    // Converts to Latin-1 and back: a character outside that set does not survive, and the
    // comparison then fails. This also makes the length test above valid for the stored bytes.
    return QString::fromLatin1(sDir.toLatin1()) == sDir;
}

// Each write stands before "&& bOk", so it is carried out even after an earlier one failed. With
// the operands swapped, the first failure would skip the remaining keys.
SPEEDTESTWRITE WriteSpeedTestDefaults(const SPEEDTESTPARAM& stStd, const SPEEDTESTPARAM& stFifo,
                                      const HDTESTPARAM& stHd)
{
    bool bOk = SetupSectionExists(SPEEDTEST_SECTION, true);
    bOk = WriteInt("StandardMax", stStd.lMaxKB) && bOk;
    bOk = WriteInt("StandardMin", stStd.lMinKB) && bOk;
    bOk = WriteInt("StandardRead", stStd.bRead ? 1 : 0) && bOk;
    bOk = WriteInt("StandardWrite", stStd.bWrite ? 1 : 0) && bOk;
    bOk = WriteInt("StandardRun", stStd.bRun ? 1 : 0) && bOk;
    bOk = WriteInt("FifoMax", stFifo.lMaxKB) && bOk;
    bOk = WriteInt("FifoMin", stFifo.lMinKB) && bOk;
    bOk = WriteInt("FifoRun", stFifo.bRun ? 1 : 0) && bOk;
    bOk = WriteInt("HdTestfilesize", stHd.lFileSizeMB) && bOk;
    bOk = WriteInt("HdMax", stHd.lMaxKB) && bOk;
    bOk = WriteInt("HdMin", stHd.lMinKB) && bOk;
    // A folder that cannot be stored leaves its key untouched while the other settings are still
    // written. A failed write takes precedence over this in the result.
    const bool bDirKept = SpeedTestDirStorable(stHd.sDir);
    if (bDirKept)
        bOk = SetupWriteString(SPEEDTEST_SECTION, "HdDir", stHd.sDir.toLatin1().constData(), true) && bOk;
    bOk = WriteInt("HdWriteOnly", stHd.bWriteOnly ? 1 : 0) && bOk;
    bOk = WriteInt("HdRun", stHd.bRun ? 1 : 0) && bOk;
    if (!bOk)
        return SPEEDTESTWRITE_FAILED;
    return bDirKept ? SPEEDTESTWRITE_OK : SPEEDTESTWRITE_DIRNOTKEPT;
}

// Types 1 and 4 offer FIFO reading, 2 and 8 writing, and 16 both. A null card offers nothing.
SPEEDTESTOFFER SpeedTestOffer(const CARDINFO* pstCard)
{
    SPEEDTESTOFFER stOffer{false, false, false};
    if (!pstCard)
        return stOffer;
    switch (pstCard->lFncType) {
    case 1:
    case 4:
        stOffer.bFifoRead = true;
        break;
    case 2:
    case 8:
        stOffer.bFifoWrite = true;
        break;
    case 16:
        stOffer.bFifoRead = stOffer.bFifoWrite = true;
        break;
    default:
        break;
    }
    // Decided apart from the FIFO directions: a card that is no demo card and has another non-zero
    // type still offers card tests, with neither FIFO direction set.
    stOffer.bCardTests = pstCard->lDemoCard == 0 && pstCard->lFncType != 0;
    return stOffer;
}

// Returns -1 when the space cannot be determined. That is below every real size, so a caller's
// comparison fails without a separate error check.
int64_t SpeedTestFreeBytes(const QString& sDir)
{
    // Asked of the folder itself: the mount table may not list its file
    // system (a chroot, a container, a build root).
    if (sDir.isEmpty())
        return -1;
    struct statvfs stFs;
    if (statvfs(QFile::encodeName(sDir).constData(), &stFs) != 0)
        return -1;
    // f_bavail counts the blocks open to ordinary users, and its unit is f_frsize, not f_bsize.
    // 2621440 blocks of 4096 bytes give 10 GiB.
    const uint64_t qwBlocks = stFs.f_bavail;
    const uint64_t qwBlockSize = stFs.f_frsize;
    const uint64_t qwMax = uint64_t(std::numeric_limits<int64_t>::max());
    // Tested by division before multiplying, so the product cannot overflow. With 4096-byte
    // blocks, counts above 2^51 - 1 return the largest value instead.
    if (qwBlockSize != 0 && qwBlocks > qwMax / qwBlockSize)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(qwBlocks * qwBlockSize);
}

// Takes a snapshot of the globals, so FillAutoSpeedTest depends only on its arguments.
AUTOSPEEDTESTOPTIONS AutoSpeedTestOptionsFromGlobals()
{
    AUTOSPEEDTESTOPTIONS st;
    st.lAutoTest = g_lAutoTest;
    st.bSizeGiven = g_bSizeGiven;
    st.lSizeMinKB = g_lSizeMinKB;
    st.lSizeMaxKB = g_lSizeMaxKB;
    st.bWrite = g_bSpeedWrite;
    st.bRead = g_bSpeedRead;
    return st;
}

namespace {

// Why a size range cannot be tested, or an empty text.
QString RangeProblem(const char* pszMode, int32_t lMinKB, int32_t lMaxKB, int32_t lLargestKB)
{
    // Names the smallest size when that one is not positive, else the largest. Equal ends pass
    // every check here and give a test of one size.
    if (lMinKB <= 0 || lMaxKB <= 0)
        return QString("%1: a block size of %2 K cannot be tested").arg(pszMode).arg(lMinKB <= 0 ? lMinKB : lMaxKB);
    if (lMinKB > lLargestKB || lMaxKB > lLargestKB)
        return QString("%1: block sizes above %2 K cannot be tested").arg(pszMode).arg(lLargestKB);
    if (lMaxKB < lMinKB)
        return QString("%1: the largest block size (%2 K) is below the smallest (%3 K)")
            .arg(pszMode)
            .arg(lMaxKB)
            .arg(lMinKB);
    return QString();
}

QString CardModeProblem(const char* pszMode, const SPEEDTESTPARAM& st)
{
    // A mode that is not selected has no problem, whatever its sizes are.
    if (!st.bRun)
        return QString();
    const QString s = RangeProblem(pszMode, st.lMinKB, st.lMaxKB, SPEEDTEST_CARD_MAX_KB);
    if (!s.isEmpty())
        return s;
    if (!st.bWrite && !st.bRead)
        return QString("%1: no transfer direction given (option -dr and/or -dw)").arg(pszMode);
    return QString();
}

QString HdProblem(const HDTESTPARAM& st, bool bDirCut)
{
    if (!st.bRun)
        return QString();
    const QString s = RangeProblem("hard disk test", st.lMinKB, st.lMaxKB, SPEEDTEST_HD_MAX_KB);
    if (!s.isEmpty())
        return s;
    if (st.lFileSizeMB <= 0)
        return QString("hard disk test: a test file of %1 MB cannot be written").arg(st.lFileSizeMB);
    if (st.sDir.isEmpty())
        return "hard disk test: no folder for the test file (\"HdDir\" of \"" SPEEDTEST_SECTION "\")";
    // Comes before the folder checks because the shortened path might exist as a different folder,
    // and the test file would then be written there.
    if (bDirCut)
        return QString("hard disk test: the stored folder is longer than %1 characters").arg(SPEEDTEST_DIR_MAX_LEN);
    const QFileInfo oDir(st.sDir);
    // A relative path is refused, as its target would depend on the working directory.
    if (!oDir.isAbsolute() || !oDir.isDir())
        return QString("hard disk test: %1 is no folder").arg(st.sDir);
    // The size is widened before the shift, since 4096 MB already exceeds 32 bits when counted in
    // bytes. Free space equal to the file size is enough.
    const int64_t llFree = SpeedTestFreeBytes(st.sDir);
    if (llFree < (static_cast<int64_t>(st.lFileSizeMB) << 20))
        return QString("hard disk test: not enough space in %1 for a test file of %2 MB").arg(st.sDir).arg(st.lFileSizeMB);
    return QString();
}

} // namespace

// The table defaults go in first, so fields that a failing read does not reach still hold defined
// values. Returns the first problem found.
QString FillAutoSpeedTest(const AUTOSPEEDTESTOPTIONS& stOptions, SPEEDTESTPARAM* pstStd, SPEEDTESTPARAM* pstFifo,
                          HDTESTPARAM* pstHd)
{
    SetSpeedTestTableDefaults(pstStd, pstFifo, pstHd);
    bool bDirCut = false;
    if (!ReadSpeedTestDefaults(pstStd, pstFifo, pstHd, false, false, &bDirCut))
        return "the \"" SPEEDTEST_SECTION "\" section of the driver setup file cannot be read";

    // The stored run flags are replaced: 2 selects the standard test, 3 the FIFO test and 4 the
    // hard-disk test. With another value none runs and no problem is reported.
    pstStd->bRun = stOptions.lAutoTest == 2;
    pstFifo->bRun = stOptions.lAutoTest == 3;
    pstHd->bRun = stOptions.lAutoTest == 4;
    // The size and direction options apply to the two card tests only; the hard-disk test keeps
    // its stored range.
    for (SPEEDTESTPARAM* pst : {pstStd, pstFifo}) {
        if (stOptions.bSizeGiven) {
            pst->lMinKB = stOptions.lSizeMinKB;
            pst->lMaxKB = stOptions.lSizeMaxKB;
        }
        pst->bWrite = stOptions.bWrite;
        pst->bRead = stOptions.bRead;
    }
    QString sProblem = CardModeProblem("standard test", *pstStd);
    if (sProblem.isEmpty())
        sProblem = CardModeProblem("FIFO test", *pstFifo);
    if (sProblem.isEmpty())
        sProblem = HdProblem(*pstHd, bDirCut);
    return sProblem;
}
