#include "versioncheck/zelm_checkfornewversion.h"

ZELM_CheckForNewVersion::ZELM_CheckForNewVersion(QObject* poParent) : QObject(poParent)
{
}

ZELM_CheckForNewVersion::~ZELM_CheckForNewVersion() = default;

QMap<QString, QString> ZELM_CheckForNewVersion::GetFirmwareEntry(const QString& rsComponent) const
{
    return m_mapFirmware.value(rsComponent);
}

bool ZELM_CheckForNewVersion::DownloadFirmwarePackage(const QString& rsURL)
{
    // No check has run, so there is nothing to download, except what a test put there.
    const auto it = m_mapTestPackages.constFind(rsURL);
    if (rsURL.isEmpty() || it == m_mapTestPackages.constEnd())
        return false;
    m_sDownloadedFile = it.value();
    return true;
}

void ZELM_CheckForNewVersion::SetCheckResultForTest(const QMap<QString, QMap<QString, QString>>& rmapFirmware,
                                                    bool bControlUpToDate, bool bDriverUpToDate)
{
    m_mapFirmware = rmapFirmware;
    m_bControlUpToDate = bControlUpToDate;
    m_bDriverUpToDate = bDriverUpToDate;
}
