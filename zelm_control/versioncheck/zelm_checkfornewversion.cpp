#include "versioncheck/zelm_checkfornewversion.h"

#include "driverdefs/drvdefs.h"
#include "binding/drvlib.h"
#include "program/links.h"
#include "program/globals.h"
#include "versioncheck/dlgdownload.h"
#include "versioncheck/httpsrequest.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSignalMapper>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

const char kOrganisation[] = "Korvanex GmbH";
const char kApplication[] = "ZelmControl";
const char kCheckKey[] = "CheckNewVersions";

// The suffix of the address's file name that the local file keeps (".tar.gz",
// ".run", ...), without anything that could name another kind.
QString KeptSuffix(const QString& sFileName)
{
    // Double endings are tried first, since the last dot alone would cut "drv-7.5.tar.gz" down to
    // ".gz".
    static const char* const s_apszDouble[] = {".tar.gz", ".tar.xz", ".tar.bz2", ".tar.zst"};
    for (const char* pszSuffix : s_apszDouble) {
        if (sFileName.endsWith(QLatin1String(pszSuffix)) && sFileName.size() > static_cast<int>(strlen(pszSuffix)))
            return QLatin1String(pszSuffix);
    }
    const int lDot = sFileName.lastIndexOf(QLatin1Char('.'));
    // A name without a dot, with its only dot in front, or ending in a dot has no suffix to keep.
    if (lDot <= 0 || lDot == sFileName.size() - 1)
        return QString();
    const QString sSuffix = sFileName.mid(lDot);
    // A version number is not taken for a suffix: "drv-1.2-3" would give ".2-3", which the "-"
    // rules out. The limit of 16 characters includes the dot.
    if (sSuffix.size() > 16 || sSuffix.contains(QLatin1String("zelmcontrol")) || sSuffix.contains(QLatin1Char('-')))
        return QString();
    return sSuffix;
}

// Makes sFolder (with its parents) a folder of ours that nobody else may enter.
bool MakePrivateFolder(const QString& sFolder)
{
    if (!QDir().mkpath(sFolder))
        return false;
    const QFileInfo oInfo(sFolder);
    // mkpath also succeeds for a folder that already exists, so its kind and owner are checked
    // before the permissions are changed. isDir follows links, hence the separate question for a
    // symbolic link.
    if (oInfo.isSymLink() || !oInfo.isDir() || oInfo.ownerId() != getuid())
        return false;
    return QFile::setPermissions(sFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// A stored answer, even "no", settles the matter; the user is to be asked only while the key is
// absent. SaveSettings writes that key, whatever its value.
ZELM_CheckForNewVersion::ZELM_CheckForNewVersion(QObject* poParent) : CheckForNewVersion(poParent)
{
    QSettings oSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    if (oSettings.contains(QLatin1String(kCheckKey)))
        m_bCheckOnStart = oSettings.value(QLatin1String(kCheckKey)).toBool();
    else
        m_bAskAtStart = true;
}

ZELM_CheckForNewVersion::~ZELM_CheckForNewVersion() = default;

void ZELM_CheckForNewVersion::SaveSettings()
{
    QSettings oSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    oSettings.setValue(QLatin1String(kCheckKey), m_bCheckOnStart);
    oSettings.sync();
}

QString ZELM_CheckForNewVersion::GetStartUpQuestion()
{
    return QStringLiteral("The Korvanex Veljaro can automatically check for new downloadable versions at program "
                          "start. Do you want to enable that feature (recommended) ?");
}

// Both lookups return a default for a missing key, so an unknown product or child gives an empty
// text and adds nothing to the map.
QString ZELM_CheckForNewVersion::ProductText(int32_t lKind, const char* pszChild) const
{
    return m_mapProducts.value(lKind).value(QLatin1String(pszChild));
}

void ZELM_CheckForNewVersion::ApplyDocument(const VERSIONREPLY& stReply, int32_t lDriverVersionWord,
                                            CHECKRESULT* pstResult)
{
    const VERSIONDOCUMENT stDoc = ParseVersionDocument(stReply, lDriverVersionWord);
    // The maps are replaced even after an error, which empties them, while the two up-to-date
    // flags below keep the values of the last good document.
    m_mapProducts = stDoc.mapProducts;
    m_mapFirmware = stDoc.mapFirmware;
    pstResult->bError = stDoc.bError;
    pstResult->bDataValid = !stDoc.bError;
    pstResult->sErrorText = stDoc.sErrorText;
    pstResult->bUpdateAvailable = false;
    if (stDoc.bError)
        return;
    m_bControlUpToDate = stDoc.bControlUpToDate;
    m_bDriverUpToDate = stDoc.bDriverUpToDate;
    pstResult->bUpdateAvailable = !m_bControlUpToDate || !m_bDriverUpToDate;
}

void ZELM_CheckForNewVersion::ParseReply(QNetworkReply* poReply, CHECKRESULT* pstResult)
{
    VERSIONREPLY stReply;
    stReply.bTruncated = poReply->property(VERSION_REPLY_TRUNCATED).toBool();
    // For a cut-off body the error code is left at 0, because ParseVersionDocument reports a
    // network error before it gets to the size. The status is still read, as it must be 200 to
    // reach that check.
    if (!stReply.bTruncated) {
        stReply.lNetworkError = static_cast<int32_t>(poReply->error());
        if (stReply.lNetworkError != 0)
            stReply.sNetworkErrorText = poReply->errorString();
        // One byte more than the limit is asked for, so that a body that is too long can be told
        // from one that just fits.
        if (poReply->isOpen())
            stReply.baBody = poReply->read(VERSIONDOC_MAX_BYTES + 1);
    }
    stReply.lHttpStatus = poReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Starts at 0, so a version word left unwritten compares as 0.0.
    int32_t lDriverVersion = 0;
    DrvLib_dwGetParam_i32(nullptr, REG_DRIVER_VERSION, &lDriverVersion);
    ApplyDocument(stReply, lDriverVersion, pstResult);

    // ApplyDocument has set the flags by now, and at least one of them is false here, so the
    // question names at least one product.
    if (pstResult->bAutomatic && pstResult->bUpdateAvailable) {
        QString sText = QStringLiteral("New Korvanex software version available:\n");
        if (!m_bControlUpToDate)
            sText += QStringLiteral("\nVeljaro version: ") + ProductText(VERSIONDOC_KIND_CONTROL, "version");
        if (!m_bDriverUpToDate)
            sText += QStringLiteral("\nDriver version: ") + ProductText(VERSIONDOC_KIND_DRIVER, "version");
        pstResult->bDownloadRequested = AskForDownload(sText, true, QString());
    }
    // Sent after a failed check too; the maps are empty then.
    emit sigXmlFileImportDone();
}

void ZELM_CheckForNewVersion::ShowResult()
{
    // The window waits for a click, which would hold up an automatic run for good.
    if (g_bAutoMode)
        return;
    QDialog oDialog(QApplication::activeWindow());
    oDialog.setWindowTitle(QStringLiteral("Updates"));
    auto* poLayout = new QVBoxLayout(&oDialog);
    // Ties each update button to its address, so that one slot serves both rows. The download
    // dialog then opens on top of this window, which stays open underneath.
    QSignalMapper* poMapper = new QSignalMapper(this);
    connect(poMapper, &QSignalMapper::mappedString, this, &ZELM_CheckForNewVersion::slDownloadFile);

    struct ROW {
        bool bUpToDate;
        int32_t lKind;
        const char* pszUpToDate;
        const char* pszUpdate;
    };
    const ROW astRows[] = {
        {m_bControlUpToDate, VERSIONDOC_KIND_CONTROL, "Veljaro is up-to-date", "Update Veljaro V"},
        {m_bDriverUpToDate, VERSIONDOC_KIND_DRIVER, "Driver is up-to-date", "Update Driver V"},
    };
    for (const ROW& stRow : astRows) {
        // A disabled button serves as a plain label for a product that needs no update.
        if (stRow.bUpToDate) {
            auto* poButton = new QPushButton(QLatin1String(stRow.pszUpToDate), &oDialog);
            poButton->setEnabled(false);
            poLayout->addWidget(poButton);
            continue;
        }
        auto* poRow = new QHBoxLayout();
        auto* poUpdate = new QPushButton(QLatin1String(stRow.pszUpdate) + ProductText(stRow.lKind, "version"), &oDialog);
        poUpdate->setMinimumWidth(200);
        poMapper->setMapping(poUpdate, ProductText(stRow.lKind, "url"));
        // The connection by name picks the map() without arguments from its overloads.
        connect(poUpdate, SIGNAL(clicked()), poMapper, SLOT(map()));
        auto* poChangelog = new QPushButton(QStringLiteral("Changelog"), &oDialog);
        const QString sChangelog = ProductText(stRow.lKind, "changelog");
        // A change log is a page to read, whatever its address looks like.
        connect(poChangelog, &QPushButton::clicked, this, [sChangelog]() { OpenWebPage(sChangelog); });
        poRow->addWidget(poUpdate);
        poRow->addWidget(poChangelog);
        poLayout->addLayout(poRow);
    }
    auto* poClose = new QPushButton(QStringLiteral("Close this window"), &oDialog);
    connect(poClose, SIGNAL(clicked()), &oDialog, SLOT(close()));
    poLayout->addWidget(poClose);
    // Installing now ends the program: nothing is left to choose here.
    connect(this, &ZELM_CheckForNewVersion::sigExecUpdate, &oDialog, [&oDialog](bool bUpdateNow, const QString&) {
        if (bUpdateNow)
            oDialog.close();
    });
    oDialog.exec();
    // The mapper belongs to this long-lived object, not to the dialog, so without this each
    // opening would leave one behind.
    delete poMapper;
}

void ZELM_CheckForNewVersion::OpenWebPage(const QString& sUrl)
{
    const QUrl oUrl(sUrl, QUrl::TolerantMode);
    const QString sScheme = oUrl.scheme();
    if ((sScheme == QLatin1String("http") || sScheme == QLatin1String("https")) && !oUrl.host().isEmpty())
        OpenUrlOnDesktop(oUrl);
}

QString ZELM_CheckForNewVersion::TargetPath(EDownloadKind eKind, const QString& sUrl)
{
    // Only the suffix of this name reaches the local path; an empty name means the address was
    // refused.
    const QString sName = DownloadFileName(QUrl(sUrl, QUrl::StrictMode));
    if (sName.isEmpty())
        return QString();
    QString sFolder;
    QString sBase;
    if (eKind == DOWNLOAD_FIRMWARE) {
        // Made on first use and then shared by later firmware downloads. QTemporaryDir deletes the
        // folder with its contents when it is destroyed, so these files do not outlive this
        // object.
        if (!m_poRunFolder) {
            m_poRunFolder.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/zelmcontrol-XXXXXX")));
            if (!m_poRunFolder->isValid()) {
                // Dropping the failed folder lets the next call try again.
                m_poRunFolder.reset();
                return QString();
            }
        }
        sFolder = m_poRunFolder->path();
        sBase = QStringLiteral("firmware-package");
    } else {
        sFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
        // Only the program's installer has "zelmcontrol" in its name: the main
        // window files it under the program's keys by that.
        sBase = eKind == DOWNLOAD_CONTROL ? QStringLiteral("zelmcontrol-installer")
                                          : QStringLiteral("driver-installer");
    }
    if (!MakePrivateFolder(sFolder))
        return QString();
    return sFolder + QLatin1Char('/') + sBase + KeptSuffix(sName);
}

void ZELM_CheckForNewVersion::slDownloadFile(const QString& rsURL)
{
    // An address with ".php" anywhere in it is treated as a page for the browser, not as a file to
    // store.
    if (rsURL.contains(QLatin1String(".php"))) {
        OpenWebPage(rsURL);
        return;
    }
    const QString sControlUrl = ProductText(VERSIONDOC_KIND_CONTROL, "url");
    // The test for an empty text keeps an empty address from matching a control entry that has
    // none. Whatever is not the control address is stored as a driver.
    const EDownloadKind eKind = !sControlUrl.isEmpty() && rsURL == sControlUrl ? DOWNLOAD_CONTROL : DOWNLOAD_DRIVER;
    m_sDownloadedFile = TargetPath(eKind, rsURL);
    // Without a target the dialog gets no address and fails at once.
    DlgDownload oDialog(1, m_sDownloadedFile.isEmpty() ? QString() : rsURL, m_sDownloadedFile,
                        QStringList{QStringLiteral("  Update Now (Restart)  "),
                                    QStringLiteral("  Update Later (Next Start) ")},
                        ParentWidget());
    oDialog.exec();
    if (oDialog.IsDownloaded())
        emit sigExecUpdate(oDialog.IsInstallNow(), m_sDownloadedFile);
    else
        emit sigSendMessage(2, QStringLiteral("Download failed"), QStringLiteral("Veljaro cannot download installer file."));
}

// The products map is left alone, so version and address texts still come from the last document
// applied.
void ZELM_CheckForNewVersion::SetCheckResultForTest(const QMap<QString, VersionEntry>& rmapFirmware,
                                                    bool bControlUpToDate, bool bDriverUpToDate)
{
    m_mapFirmware = rmapFirmware;
    m_bControlUpToDate = bControlUpToDate;
    m_bDriverUpToDate = bDriverUpToDate;
}

bool ZELM_CheckForNewVersion::DownloadFirmwarePackage(const QString& sUrl)
{
    // A registered package skips the dialog and is not looked at: the result is true whether or
    // not the file exists.
    const auto it = m_mapTestPackages.constFind(sUrl);
    if (it != m_mapTestPackages.constEnd()) {
        m_sDownloadedFile = it.value();
        return true;
    }
    // The path is stored before the download runs, so GetDownloadedFile may name a file that was
    // never finished; only a true result makes it usable.
    m_sDownloadedFile = TargetPath(DOWNLOAD_FIRMWARE, sUrl);
    DlgDownload oDialog(2, m_sDownloadedFile.isEmpty() ? QString() : sUrl, m_sDownloadedFile, QStringList(),
                        ParentWidget());
    oDialog.exec();
    return oDialog.IsDownloaded();
}
