/*
 * Turns the text keys and values of one inventory section into typed settings for the transfer
 * engine. The constructor walks the map once, compares the key names trimmed and in lower case,
 * and converts the values through the CSimValue parsers and the two helpers below. A bad value
 * does not end the walk: Fail keeps the first error text, and Error() hands it out, so it has to
 * be looked at before the fields are relied on. Settings that hang on more than one key are
 * completed after the loop.
 */
#include "transfer/simxfer_config.h"

#include "transfer/simtransfer.h"
#include "inventory/simvalue.h"

namespace {

const size_t s_nMaxText = 150;

// Parses a whole number and accepts it within qwMin..qwMax, both included. rqw is written on
// success only, so a caller's preset value survives a bad text. Values pass through int64_t, so
// nothing above INT64_MAX gets in even where qwMax is UINT64_MAX.
bool ParseCount(const std::string& s, uint64_t qwMin, uint64_t qwMax, uint64_t& rqw)
{
    int64_t ll;
    // The sign test has to come before the casts: -1 cast to uint64_t would be UINT64_MAX and pass
    // a wide upper limit.
    if (!CSimValue::ParseInt(s, ll) || ll < 0 || static_cast<uint64_t>(ll) < qwMin ||
        static_cast<uint64_t>(ll) > qwMax)
        return false;
    rqw = static_cast<uint64_t>(ll);
    return true;
}

// "A" or "A:B" -> ("A", "B"); rbHasSecond tells whether ":B" was there.
bool SplitPair(const std::string& s, std::string& rsFirst, std::string& rsSecond, bool& rbHasSecond)
{
    // The first colon splits, so "A:B:C" gives "A" and "B:C". Without a colon p is npos and
    // substr(0, p) takes the whole text. "A:" is refused because the second part is announced but
    // empty.
    size_t p = s.find(':');
    rbHasSecond = p != std::string::npos;
    rsFirst = CSimValue::Trim(s.substr(0, p));
    rsSecond = rbHasSecond ? CSimValue::Trim(s.substr(p + 1)) : std::string();
    return !rsFirst.empty() && (!rbHasSecond || !rsSecond.empty());
}

}  // namespace

void CSimXferConfig::Fail(const std::string& sKey, const std::string& sValue, const char* pszExpected)
{
    // The first error wins. The map is walked in key order, so that is the first bad key by name,
    // not by its place in the section.
    if (!m_sError.empty())
        return;
    std::string sShown = sValue.size() > 40 ? sValue.substr(0, 40) + "..." : sValue;
    m_sError = "inventory key " + sKey + ": \"" + sShown + "\" is not " + pszExpected;
}

CSimXferConfig::CSimXferConfig(const std::map<std::string, std::string>& rmapConfig)
{
    std::string sStallDir = "both";
    // UINT64_MAX marks "not given", as 0 is a stall position of its own.
    uint64_t qwStall = UINT64_MAX;

    for (const auto& rEntry : rmapConfig) {
        const std::string sKey = CSimValue::Lower(CSimValue::Trim(rEntry.first));
        const std::string& sVal = rEntry.second;
        uint64_t qw = 0;
        int64_t ll = 0;

        if (sKey == "contbuf") {
            if (!CSimValue::ParseSize(sVal, m_qwContBufLen))
                Fail(sKey, sVal, "a size (e.g. 64M)");
        } else if (sKey == "xfer.memlimit") {
            if (!CSimValue::ParseSize(sVal, m_qwMemLimit))
                Fail(sKey, sVal, "a size (e.g. 1G, 0 for no limit)");
        } else if (sKey == "xfer.rate.write" || sKey == "xfer.rate.read" || sKey == "xfer.fifo.rate") {
            if (!CSimValue::ParseRate(sVal, ll)) {
                Fail(sKey, sVal, "a rate in bytes per second (e.g. 800M)");
                // Leaves the rate at its former value; ll must not be stored after a failed parse.
                continue;
            }
            if (sKey == "xfer.fifo.rate")
                m_dFifoRate = static_cast<double>(ll);
            else
                m_dDmaRate[sKey == "xfer.rate.read" ? 1 : 0] = static_cast<double>(ll);
        } else if (sKey == "xfer.fifo.size") {
            if (!CSimValue::ParseSize(sVal, m_qwFifoSize))
                Fail(sKey, sVal, "a size (e.g. 256M)");
        } else if (sKey == "xfer.flipbit") {
            for (const std::string& sItem : CSimValue::SplitList(sVal)) {
                std::string sAddr, sBit;
                bool bHasBit;
                uint64_t qwAddr, qwBit = 0;
                if (!SplitPair(sItem, sAddr, sBit, bHasBit) || !ParseCount(sAddr, 0, UINT64_MAX - 8, qwAddr) ||
                    (bHasBit && !ParseCount(sBit, 0, 31, qwBit))) {
                    Fail(sKey, sVal, "a list of address[:bit] (bit 0..31 of the word at the address)");
                    break;
                }
                // The bit counts within a little-endian 32-bit word and is turned into a byte and
                // a bit: address 256 with bit 13 becomes byte 257, bit 5. The address limit above
                // keeps this addition from wrapping.
                m_vecFlips.push_back({qwAddr + qwBit / 8, static_cast<uint32_t>(qwBit % 8)});
            }
        } else if (sKey == "xfer.badwords") {
            for (const std::string& sItem : CSimValue::SplitList(sVal)) {
                std::string sAddr, sCount;
                bool bHasCount;
                uint64_t qwAddr, qwCount = 1;
                // The two upper limits belong together: an address up to UINT64_MAX / 2 plus four
                // times a count up to UINT64_MAX / 8 cannot overflow when CSimXferMemory works out
                // the end of the run.
                if (!SplitPair(sItem, sAddr, sCount, bHasCount) || !ParseCount(sAddr, 0, UINT64_MAX / 2, qwAddr) ||
                    (qwAddr & 3) || (bHasCount && !ParseCount(sCount, 1, UINT64_MAX / 8, qwCount))) {
                    Fail(sKey, sVal, "a list of address:count (address a multiple of 4, count >= 1)");
                    break;
                }
                m_vecBadWords.push_back({qwAddr, qwCount});
            }
        } else if (sKey == "xfer.stall") {
            if (!CSimValue::ParseSize(sVal, qwStall))
                Fail(sKey, sVal, "a byte count (e.g. 3M)");
        } else if (sKey == "xfer.stall.dir") {
            sStallDir = CSimValue::Lower(CSimValue::Trim(sVal));
            if (sStallDir != "write" && sStallDir != "read" && sStallDir != "both")
                Fail(sKey, sVal, "write, read or both");
        } else if (sKey == "xfer.timeout.wait") {
            if (!ParseCount(sVal, 1, UINT64_MAX, m_qwTimeoutWait))
                Fail(sKey, sVal, "the number of a wait (1 = the first)");
        } else if (sKey == "xfer.cmdfail") {
            m_bCmdFail = ParseCount(sVal, 1, UINT32_MAX, qw);
            if (!m_bCmdFail)
                Fail(sKey, sVal, "a command word (e.g. 0x30000)");
            // After a bad value qw is still 0, and m_bCmdFail is false, so the word counts for
            // nothing.
            m_dwCmdFailWord = static_cast<uint32_t>(qw);
        } else if (sKey == "xfer.cmdfail.code") {
            if (!ParseCount(sVal, 1, UINT32_MAX, qw))
                Fail(sKey, sVal, "a non-zero error code");
            m_dwCmdFailCode = static_cast<uint32_t>(qw);
        } else if (sKey == "xfer.cmdfail.nth") {
            if (!ParseCount(sVal, 0, UINT64_MAX, m_qwCmdFailNth))
                Fail(sKey, sVal, "a count (0 = every time)");
        } else if (sKey == "xfer.cmdfail.text") {
            m_sCmdFailText = sVal.substr(0, s_nMaxText);
        } else if (sKey == "calib.stepms") {
            if (!ParseCount(sVal, 0, 60000, qw))
                Fail(sKey, sVal, "milliseconds (0..60000)");
            m_dwCalibStepMs = static_cast<uint32_t>(qw);
        } else if (sKey == "calib.fail") {
            if (!ParseCount(sVal, 0, UINT32_MAX, qw))
                Fail(sKey, sVal, "an error code");
            m_dwCalibFail = static_cast<uint32_t>(qw);
        } else if (sKey == "calib.fail.percent") {
            if (!ParseCount(sVal, 0, 100, qw))
                Fail(sKey, sVal, "a percentage (0..100)");
            m_dCalibFailPercent = static_cast<double>(qw);
        } else if (sKey == "calib.fail.text") {
            m_sCalibFailText = sVal.substr(0, s_nMaxText);
        } else if (sKey == "calib.text") {
            m_sCalibText = sVal.substr(0, s_nMaxText);
        } else if (sKey.compare(0, 5, "xfer.") == 0 || sKey.compare(0, 6, "calib.") == 0) {
            // An unknown key under the engine's own prefixes is an error, so a misspelt switch
            // does not go unnoticed.
            if (m_sError.empty())
                m_sError = "unknown inventory key " + sKey;
        }
    }

    // Done after the loop because "xfer.stall.dir" sorts behind "xfer.stall" and applies to its
    // value. Index 0 is write and 1 is read; "both" passes both tests. A direction without a stall
    // position changes nothing.
    if (qwStall != UINT64_MAX) {
        if (sStallDir != "read")
            m_qwStall[0] = qwStall;
        if (sStallDir != "write")
            m_qwStall[1] = qwStall;
    }
    // The parser takes codes from 1 up, so 0 here means that no usable code was given.
    if (m_bCmdFail && m_dwCmdFailCode == 0)
        m_dwCmdFailCode = SIMXFER_ERR_INJECTED;
    if (m_bCmdFail && m_sCmdFailText.empty())
        m_sCmdFailText = "command failed";
    if (m_dwCalibFail && m_sCalibFailText.empty())
        m_sCalibFailText = "calibration failed";
}
