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
    if (rsURL.isEmpty() || m_sTestPackage.isEmpty())
        return false;
    m_sDownloadedFile = m_sTestPackage;
    return true;
}

void ZELM_CheckForNewVersion::SetCheckResultForTest(const QMap<QString, QMap<QString, QString>>& rmapFirmware,
                                                    bool bControlUpToDate, bool bDriverUpToDate)
{
    m_mapFirmware = rmapFirmware;
    m_bControlUpToDate = bControlUpToDate;
    m_bDriverUpToDate = bDriverUpToDate;
}
