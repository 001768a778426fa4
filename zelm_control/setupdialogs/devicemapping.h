// Device mapping behind the "Device Mapping" tab: which physical card answers
// under which driver device name. For now it keeps only the on/off switch,
// read from the setup file's global key "Device Mapping" and written back by
// slStoreDeviceMapping; the tables stay empty.
#ifndef ZELM_DEVICEMAPPING_H
#define ZELM_DEVICEMAPPING_H

#include <QObject>
#include <QSet>
#include <QString>

class QPushButton;
class QTableWidget;

class CDeviceMapping : public QObject {
    Q_OBJECT

public:
    CDeviceMapping(QTableWidget* poTableLocal, QTableWidget* poTableRemote, QPushButton* poButtonAdd,
                   QPushButton* poButtonRemove);
    ~CDeviceMapping() override;

    void AddLocalDevice(int lIndex, int lCardType, int lSerialNumber);
    bool ValidateLocalMapping();
    bool AddRemoteDevice(const QString& sVISA, int lCardType, int lSerialNumber);

    bool IsMappingEnabled() const { return m_bMappingEnabled; }
    void SetMappingEnabled(bool bEnabled) { m_bMappingEnabled = bEnabled; }
    QString GetMappingError() const { return m_sMappingError; }

public slots:
    void slStoreDeviceMapping();

private:
    QTableWidget* m_poTableLocal;
    QTableWidget* m_poTableRemote;
    QPushButton* m_poButtonAdd;
    QPushButton* m_poButtonRemove;
    bool m_bMappingEnabled = false;
    QString m_sMappingError;
    QSet<QString> m_oMappedRemote;
};

#endif
