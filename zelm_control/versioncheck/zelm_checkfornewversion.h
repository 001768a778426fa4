// The program's version checker: reads the maker's version document, compares
// the program's and the loaded driver's versions with the newest ones, offers
// the newer installers, downloads them into a private folder and hands them to
// the main window, and keeps the firmware entries for the firmware dialog.
#ifndef ZELM_ZELM_CHECKFORNEWVERSION_H
#define ZELM_ZELM_CHECKFORNEWVERSION_H

#include <QMap>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>

#include "versioncheck/checkfornewversion.h"
#include "versioncheck/versiondocument.h"

class QTemporaryDir;

class ZELM_CheckForNewVersion : public CheckForNewVersion {
    Q_OBJECT

public:
    // The kinds of download, each with its own local file name.
    enum EDownloadKind { DOWNLOAD_CONTROL, DOWNLOAD_DRIVER, DOWNLOAD_FIRMWARE };

    explicit ZELM_CheckForNewVersion(QObject* poParent = nullptr);
    ~ZELM_CheckForNewVersion() override;

    // The children of a firmware component of the last document; empty when
    // it named no such component (nothing is added by the lookup).
    VersionEntry GetFirmwareEntry(const QString& sComponent) const { return m_mapFirmware.value(sComponent); }
    // Downloads a firmware package (modal dialog); true when it was written
    // to GetDownloadedFile().
    bool DownloadFirmwarePackage(const QString& sUrl);
    QString GetDownloadedFile() const { return m_sDownloadedFile; }
    bool IsControlUpToDate() const { return m_bControlUpToDate; }
    bool IsDriverUpToDate() const { return m_bDriverUpToDate; }

    const QMap<int32_t, VersionEntry>& GetProducts() const { return m_mapProducts; }
    const QMap<QString, VersionEntry>& GetFirmware() const { return m_mapFirmware; }

    // Takes a document as if it had been fetched: fills the maps and the
    // up-to-date flags and the result's error fields. ParseReply's core, also
    // for tests that need no server.
    void ApplyDocument(const VERSIONREPLY& stReply, int32_t lDriverVersionWord, CHECKRESULT* pstResult);

    // The local file a download of that kind from sUrl is written to, in a
    // private folder (installers below the user's cache folder, so that they
    // outlive the run; firmware packages in this run's temporary folder).
    // Empty when the address is not a plain https file address or the
    // folder cannot be made private.
    QString TargetPath(EDownloadKind eKind, const QString& sUrl);

    // ---- test seam: what a finished check would have left ----
    void SetCheckResultForTest(const QMap<QString, VersionEntry>& rmapFirmware, bool bControlUpToDate,
                               bool bDriverUpToDate);
    // A local file that DownloadFirmwarePackage takes for this address
    // instead of fetching it.
    void SetPackageForTest(const QString& rsURL, const QString& rsLocalFile) { m_mapTestPackages[rsURL] = rsLocalFile; }

public slots:
    void SaveSettings() override;
    QString GetStartUpQuestion() override;
    void ParseReply(QNetworkReply* poReply, CHECKRESULT* pstResult) override;
    void ShowResult() override;
    void slDownloadFile(const QString& rsURL);

signals:
    void sigXmlFileImportDone();
    void sigExecUpdate(bool bUpdateNow, const QString& sUpdateInstallerPath);
    // A message for the user: 0 information, 1 warning, 2 critical.
    void sigSendMessage(int lMBoxType, const QString& sTitle, const QString& sMessage);

private:
    QString ProductText(int32_t lKind, const char* pszChild) const;
    // Opens an http or https page with a host in the browser; anything else is dropped.
    static void OpenWebPage(const QString& sUrl);

    bool m_bControlUpToDate = false;
    bool m_bDriverUpToDate = false;
    QString m_sDownloadedFile;
    QMap<int32_t, VersionEntry> m_mapProducts;
    QMap<QString, VersionEntry> m_mapFirmware;
    std::unique_ptr<QTemporaryDir> m_poRunFolder;
    QMap<QString, QString> m_mapTestPackages;
};

#endif
