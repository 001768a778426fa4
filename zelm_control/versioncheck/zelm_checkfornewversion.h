// The program's version checker. For now it only offers the two signals the
// main window listens to and what the firmware-information dialog reads; no
// check is ever started, so it holds no firmware entries and reports neither
// the program nor the driver as up to date.
#ifndef ZELM_ZELM_CHECKFORNEWVERSION_H
#define ZELM_ZELM_CHECKFORNEWVERSION_H

#include <QMap>
#include <QObject>
#include <QString>

class ZELM_CheckForNewVersion : public QObject {
    Q_OBJECT

public:
    explicit ZELM_CheckForNewVersion(QObject* poParent = nullptr);
    ~ZELM_CheckForNewVersion() override;

    // ---- what the firmware-information dialog reads ----
    // The child elements (name -> text) of a firmware component of the
    // version document; empty when the document has none or no check ran.
    QMap<QString, QString> GetFirmwareEntry(const QString& rsComponent) const;
    bool IsControlUpToDate() const { return m_bControlUpToDate; }
    bool IsDriverUpToDate() const { return m_bDriverUpToDate; }
    // Fetches a firmware package; true when it was downloaded (path: GetDownloadedFile).
    bool DownloadFirmwarePackage(const QString& rsURL);
    QString GetDownloadedFile() const { return m_sDownloadedFile; }

    // ---- test seam: what a finished check would have left ----
    void SetCheckResultForTest(const QMap<QString, QMap<QString, QString>>& rmapFirmware, bool bControlUpToDate,
                               bool bDriverUpToDate);
    // A local file that DownloadFirmwarePackage "downloads" for this address
    // (other addresses fail).
    void SetPackageForTest(const QString& rsURL, const QString& rsLocalFile) { m_mapTestPackages[rsURL] = rsLocalFile; }

signals:
    // A downloaded installer is ready (install now or on the next quit).
    void sigExecUpdate(bool bUpdateNow, const QString& sUpdateInstallerPath);
    // A message for the user: 0 information, 1 warning, 2 critical.
    void sigSendMessage(int lMBoxType, const QString& sTitle, const QString& sMessage);

private:
    bool m_bControlUpToDate = false;
    bool m_bDriverUpToDate = false;
    QString m_sDownloadedFile;
    QMap<QString, QMap<QString, QString>> m_mapFirmware;
    QMap<QString, QString> m_mapTestPackages;
};

#endif
