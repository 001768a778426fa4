/*
 * Turns a server reply into maps of product and firmware entries and two up-to-date flags.
 * ParseVersionDocument turns away unusable replies first; then ReadDocument walks the XML, with
 * KindOf choosing the elements to keep, and IsNewerVersion compares the versions found with the
 * running ones. The result lives only in the returned structure, so one call leaves nothing behind
 * for the next.
 */
#include "versioncheck/versiondocument.h"

#include "program/globals.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

const char kControlElement[] = "APP_ZELMCTRLLINUXTAR";
const char kDriverElement[] = "APP_ZELMDRVLINUXLIB";
const int32_t kKindFirmware = 3;

int32_t KindOf(const QStringRef& sName)
{
    if (sName == QLatin1String(kControlElement))
        return VERSIONDOC_KIND_CONTROL;
    if (sName == QLatin1String(kDriverElement))
        return VERSIONDOC_KIND_DRIVER;
    if (sName.startsWith(QLatin1String("FW_")))
        return kKindFirmware;
    return 0;
}

// Reads the elements of the three kinds; false with the reader's text on an error.
bool ReadDocument(const QByteArray& baBody, VERSIONDOCUMENT& rstDoc)
{
    QXmlStreamReader oReader(baBody);
    int32_t lKind = 0;
    QString sFirmwareKey;   // not reset between components: children before "name" go to the previous one
    while (!oReader.atEnd()) {
        const QXmlStreamReader::TokenType eToken = oReader.readNext();
        // Outside a known component, tokens are passed over one by one, so a component is found at
        // whatever depth it stands.
        if (lKind == 0) {
            if (eToken == QXmlStreamReader::StartElement)
                lKind = KindOf(oReader.name());
            continue;
        }
        // readElementText below also consumes the child's end tag, so an end tag seen here is the
        // component's own.
        if (eToken == QXmlStreamReader::EndElement) {
            lKind = 0;
        } else if (eToken == QXmlStreamReader::StartElement) {
            const QString sChild = oReader.name().toString();
            // A child that has elements of its own is an error here, and that fails the whole
            // document.
            const QString sText = oReader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (oReader.hasError())
                break;
            if (lKind == kKindFirmware) {
                if (sChild == QLatin1String("name"))
                    sFirmwareKey = sText;
                rstDoc.mapFirmware[sFirmwareKey].insert(sChild, sText);
            } else {
                // A second element of the same kind merges into the first entry: a repeated child
                // name replaces the earlier text.
                rstDoc.mapProducts[lKind].insert(sChild, sText);
            }
        }
    }
    if (!oReader.hasError())
        return true;
    rstDoc.sErrorText = oReader.errorString();
    return false;
}

} // namespace

// Parts are compared as numbers, so "2.10" is newer than 2.9; "2.9.1" and an empty text are not
// newer than anything.
bool IsNewerVersion(const QString& sVersion, int32_t lMajor, int32_t lMinor)
{
    const QStringList listParts = sVersion.split(QLatin1Char('.'));
    if (listParts.size() != 2)
        return false;
    // toInt gives 0 for a text that is not a number (or out of range).
    const int32_t lDocMajor = listParts.at(0).toInt(nullptr, 10);
    const int32_t lDocMinor = listParts.at(1).toInt(nullptr, 10);
    return lDocMajor > lMajor || (lDocMajor == lMajor && lDocMinor > lMinor);
}

VERSIONDOCUMENT ParseVersionDocument(const VERSIONREPLY& stReply, int32_t lDriverVersionWord)
{
    VERSIONDOCUMENT stDoc;
    if (stReply.lNetworkError != 0) {
        stDoc.bError = true;
        stDoc.sErrorText = stReply.sNetworkErrorText.isEmpty()
                               ? QStringLiteral("Network error %1").arg(stReply.lNetworkError)
                               : stReply.sNetworkErrorText;
        return stDoc;
    }
    if (stReply.lHttpStatus != 200) {
        stDoc.bError = true;
        stDoc.sErrorText = stReply.lHttpStatus == 0
                               ? QStringLiteral("The server sent no HTTP answer")
                               : QStringLiteral("The server answered with HTTP status %1").arg(stReply.lHttpStatus);
        return stDoc;
    }
    // A body of exactly 1048576 bytes still passes.
    if (stReply.bTruncated || stReply.baBody.size() > VERSIONDOC_MAX_BYTES) {
        stDoc.bError = true;
        stDoc.sErrorText = QStringLiteral("The version document is larger than %1 bytes").arg(VERSIONDOC_MAX_BYTES);
        return stDoc;
    }
    if (!ReadDocument(stReply.baBody, stDoc)) {
        // A half-read document would offer half an entry: keep nothing of it.
        stDoc.bError = true;
        stDoc.mapProducts.clear();
        stDoc.mapFirmware.clear();
        return stDoc;
    }

    const uint32_t dwDriver = static_cast<uint32_t>(lDriverVersionWord);
    // A product the document does not name has an empty version, which is never newer, so it
    // counts as up to date.
    stDoc.bControlUpToDate = !IsNewerVersion(stDoc.mapProducts.value(VERSIONDOC_KIND_CONTROL).value("version"),
                                             ZELM_VERSION_MAJOR, ZELM_VERSION_MINOR);
    // The word 0x07050012 gives major 7 and minor 5; the build number takes no part in the
    // comparison.
    stDoc.bDriverUpToDate = !IsNewerVersion(stDoc.mapProducts.value(VERSIONDOC_KIND_DRIVER).value("version"),
                                            static_cast<int32_t>((dwDriver >> 24) & 0xFF),
                                            static_cast<int32_t>((dwDriver >> 16) & 0xFF));
    return stDoc;
}
