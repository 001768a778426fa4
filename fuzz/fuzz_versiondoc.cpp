// Fuzz target: the version document parser. The first bytes choose the
// reply's state (network error, HTTP status, cut off) and the driver's version
// word; the rest is the document. Checked:
//
// - an error leaves both maps empty and says why;
// - without an error the reply was a whole 200 answer and each up-to-date flag
//   is exactly "the product's version is not newer" (two decimal parts only);
// - reading the same reply twice gives the same result.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

#include "fuzzcommon.h"
#include "program/globals.h"
#include "versioncheck/versiondocument.h"

namespace {

// A model of the version rule, apart from the parser's code.
bool ModelNewer(const QString& sVersion, long long llMajor, long long llMinor)
{
    const int lDot = sVersion.indexOf(QLatin1Char('.'));
    if (lDot < 0 || sVersion.indexOf(QLatin1Char('.'), lDot + 1) >= 0)
        return false;
    bool bOk = false;
    long long llDocMajor = sVersion.left(lDot).toInt(&bOk);
    if (!bOk)
        llDocMajor = 0;
    long long llDocMinor = sVersion.mid(lDot + 1).toInt(&bOk);
    if (!bOk)
        llDocMinor = 0;
    return llDocMajor > llMajor || (llDocMajor == llMajor && llDocMinor > llMinor);
}

bool Same(const VERSIONDOCUMENT& a, const VERSIONDOCUMENT& b)
{
    return a.bError == b.bError && a.sErrorText == b.sErrorText && a.mapProducts == b.mapProducts
        && a.mapFirmware == b.mapFirmware && a.bControlUpToDate == b.bControlUpToDate
        && a.bDriverUpToDate == b.bDriverUpToDate;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbyData, size_t qwSize)
{
    if (qwSize < 5)
        return 0;
    const uint8_t byState = pbyData[0];
    uint32_t dwDriver = 0;
    memcpy(&dwDriver, pbyData + 1, 4);

    VERSIONREPLY stReply;
    stReply.baBody = QByteArray(reinterpret_cast<const char*>(pbyData + 5), static_cast<int>(qwSize - 5));
    // Mostly good replies, so that the document itself is what is fuzzed.
    stReply.lHttpStatus = (byState & 0x30) == 0x30 ? 404 : (byState & 0x30) == 0x20 ? 0 : 200;
    stReply.lNetworkError = (byState & 0xC0) == 0xC0 ? 203 : 0;
    stReply.sNetworkErrorText = stReply.lNetworkError ? QStringLiteral("Not Found") : QString();
    stReply.bTruncated = (byState & 0x0F) == 0x0F;
    FuzzContext() = "state " + std::to_string(byState) + " driver " + std::to_string(dwDriver);

    const VERSIONDOCUMENT stDoc = ParseVersionDocument(stReply, static_cast<int32_t>(dwDriver));
    if (stDoc.bError) {
        CHECK(stDoc.mapProducts.isEmpty() && stDoc.mapFirmware.isEmpty(), "an error leaves both maps empty");
        CHECK(!stDoc.sErrorText.isEmpty(), "an error says why");
    } else {
        CHECK(stReply.lNetworkError == 0 && stReply.lHttpStatus == 200 && !stReply.bTruncated,
              "only a whole 200 answer is read");
        const QString sControl = stDoc.mapProducts.value(VERSIONDOC_KIND_CONTROL).value(QStringLiteral("version"));
        const QString sDriver = stDoc.mapProducts.value(VERSIONDOC_KIND_DRIVER).value(QStringLiteral("version"));
        CHECK(stDoc.bControlUpToDate == !ModelNewer(sControl, ZELM_VERSION_MAJOR, ZELM_VERSION_MINOR),
              "program rule");
        CHECK(stDoc.bDriverUpToDate == !ModelNewer(sDriver, (dwDriver >> 24) & 0xFF, (dwDriver >> 16) & 0xFF),
              "driver rule");
        for (auto it = stDoc.mapProducts.cbegin(); it != stDoc.mapProducts.cend(); ++it)
            CHECK(it.key() == VERSIONDOC_KIND_CONTROL || it.key() == VERSIONDOC_KIND_DRIVER, "only two products");
    }
    CHECK(Same(stDoc, ParseVersionDocument(stReply, static_cast<int32_t>(dwDriver))), "the same reply, the same result");
    return 0;
}
