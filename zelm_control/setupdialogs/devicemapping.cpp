#include "setupdialogs/devicemapping.h"

#include <QPushButton>
#include <QTableWidget>

#include "setupfile.h"

CDeviceMapping::CDeviceMapping(QTableWidget* poTableLocal, QTableWidget* poTableRemote, QPushButton* poButtonAdd,
                               QPushButton* poButtonRemove)
    : m_poTableLocal(poTableLocal), m_poTableRemote(poTableRemote), m_poButtonAdd(poButtonAdd),
      m_poButtonRemove(poButtonRemove)
{
    if (m_poButtonRemove)
        m_poButtonRemove->setEnabled(false);
    uint32_t dwValue = 0;
    if (SetupReadInt("", "Device Mapping", &dwValue, 0, false))
        m_bMappingEnabled = dwValue != 0;
}

CDeviceMapping::~CDeviceMapping() = default;

void CDeviceMapping::AddLocalDevice(int, int, int)
{
}

bool CDeviceMapping::ValidateLocalMapping()
{
    m_sMappingError.clear();
    return true;
}

bool CDeviceMapping::AddRemoteDevice(const QString& sVISA, int, int)
{
    if (m_oMappedRemote.contains(sVISA))
        return false;
    m_oMappedRemote.insert(sVISA);
    return true;
}

void CDeviceMapping::slStoreDeviceMapping()
{
    SetupWriteInt("", "Device Mapping", m_bMappingEnabled ? 1u : 0u, true);
}
