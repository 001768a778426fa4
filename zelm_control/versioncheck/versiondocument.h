// The maker's version document: which program, driver and firmware versions
// can be downloaded, and whether ours are the newest.
//
// The parser is a pure function over the bytes of the reply and the reply's
// state, so that it can be tested (and fuzzed) without network or driver.
#ifndef ZELM_VERSIONDOCUMENT_H
#define ZELM_VERSIONDOCUMENT_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>

// Product kinds of the document's package elements.
#define VERSIONDOC_KIND_CONTROL 1   // "APP_ZELMCTRLLINUXTAR", the program's package
#define VERSIONDOC_KIND_DRIVER  2   // "APP_ZELMDRVLINUXLIB", the driver's package

// Largest version document read; a longer one is an error.
#define VERSIONDOC_MAX_BYTES (1024 * 1024)

using VersionEntry = QMap<QString, QString>;   // child element name -> text

struct VERSIONDOCUMENT {
    bool bError = false;             // the reply or the document was not usable
    QString sErrorText;              // why, for the user
    QMap<int32_t, VersionEntry> mapProducts;   // VERSIONDOC_KIND_* -> children
    QMap<QString, VersionEntry> mapFirmware;   // component "name" -> children
    bool bControlUpToDate = false;   // only meaningful without bError
    bool bDriverUpToDate = false;
};

// What the reply brought: its body, Qt's network error code (0 none) with its
// text, and the HTTP status (0 when there was none).
struct VERSIONREPLY {
    QByteArray baBody;
    int32_t lNetworkError = 0;
    QString sNetworkErrorText;
    int32_t lHttpStatus = 0;
    bool bTruncated = false;   // the body was cut off at VERSIONDOC_MAX_BYTES
};

// Judges the reply first (a network error or a status other than 200 is an
// error with the reply's text), then reads the document. Any error leaves both
// maps empty. lDriverVersionWord is the loaded driver's version word
// (major << 24 | minor << 16 | build).
VERSIONDOCUMENT ParseVersionDocument(const VERSIONREPLY& stReply, int32_t lDriverVersionWord);

// True when sVersion names a version newer than lMajor.lMinor. Only a text of
// exactly two parts separated by "." is compared (a part that is not a
// decimal number counts as 0); any other text is not newer.
bool IsNewerVersion(const QString& sVersion, int32_t lMajor, int32_t lMinor);

#endif
