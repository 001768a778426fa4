// Device mapping behind the "Device Mapping" tab: which physical card answers
// under which driver device name. Local cards (found at driver index N, name
// "zelm" + N while the mapping is off) are reordered among themselves by drag
// and drop; chosen remote cards of the remote-card cache take the names after
// them. The driver reads the result from the setup file: the global key
// "Device Mapping" (1 on, 0 off; read here, put back by CMappingSwitch when
// the last running instance ends) and the sections "DevMap Local"
// (zelmK = zelmN) and "DevMap Remote" (remoteK = resource string), written by
// slStoreDeviceMapping when the program ends.
#ifndef ZELM_DEVICEMAPPING_H
#define ZELM_DEVICEMAPPING_H

#include <QMap>
#include <QObject>
#include <QString>
#include <cstdint>

class QEvent;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// Keys read from a mapping section: 0 to DEVMAP_MAX_KEYS - 1, up to the first missing one.
#define DEVMAP_MAX_KEYS 50
// Longest value read from a mapping section.
#define DEVMAP_MAX_VALUE 128

// One local card found at this start.
struct LOCALMAPENTRY {
    int32_t lIndex = 0;          // driver index N
    int32_t lCardType = 0;
    int32_t lSerialNumber = 0;
    QString sText;               // "zelmN / <model> SN <serial>"
};

// One remote card: from the cache, or a placeholder (type and serial 0) for a
// stored resource string the cache no longer knows.
struct REMOTEMAPENTRY {
    int32_t lCardType = 0;
    int32_t lSerialNumber = 0;
    QString sText;               // "<VISA> / <model> SN <serial>", a placeholder the VISA string alone
    QString sVISA;
};

class CDeviceMapping : public QObject {
    Q_OBJECT

public:
    CDeviceMapping(QTableWidget* poTableLocal, QTableWidget* poTableRemote, QPushButton* poButtonAdd,
                   QPushButton* poButtonRemove);
    ~CDeviceMapping() override;

    bool eventFilter(QObject* poWatched, QEvent* poEvent) override;

    // Records the local card found under driver index lIndex.
    void AddLocalDevice(int lIndex, int lCardType, int lSerialNumber);
    // Rebuilds both tables from the stored mapping and the found cards. False
    // when the stored local mapping had to be reset while the mapping is on
    // (GetMappingError says why).
    bool ValidateLocalMapping();
    // Adds a remote card to the remote table unless its resource string is there; true when added.
    bool AddRemoteDevice(const QString& sVISA, int lCardType, int lSerialNumber);
    // Re-reads the remote-card cache.
    void LoadRemoteCardList();
    // Rebuilds the remote table from the mapped remote cards.
    void FillRemoteTable();
    // True when every remote row names a cached card; with bRemove the others go.
    bool CheckRemoteMapping(bool bRemove);
    void AddLocalRow(const QString& sText, const QString& sData, const QString& sRowName);
    void AddRemoteRow(const QString& sText, const QString& sData);

    bool IsMappingEnabled() const { return m_bMappingEnabled; }
    void SetMappingEnabled(bool bEnabled) { m_bMappingEnabled = bEnabled; }
    QString GetMappingError() const { return m_sMappingError; }

    // The one form of a remote card's name: "TCPIP[<nic>]::<ip>::inst<n>::INSTR"
    // (NIC 0 when the string has none); empty for a string that is no valid
    // resource string.
    static QString CanonicalVISA(const QString& sVISA);

public slots:
    void slStoreDeviceMapping();
    void slLoadDeviceMapping();
    void slItemLocalPressed(QTableWidgetItem* poItem);
    void slItemSelectionChanged();
    void slAddRemoteDeviceButton();
    void slRemoveRemoteDeviceButton();

private:
    static REMOTEMAPENTRY MakeRemoteEntry(const QString& sVISA, int lCardType, int lSerialNumber);
    // A user is there to answer a question (not automatic mode, no quit signal).
    static bool CanAsk();

    bool m_bMappingEnabled = false;
    bool m_bValidated = false;   // ValidateLocalMapping ran: the tables hold what may be stored
    QTableWidget* m_poTableLocal;
    QTableWidget* m_poTableRemote;
    QPushButton* m_poButtonAdd;
    QPushButton* m_poButtonRemove;
    QTableWidgetItem* m_poPressedItem = nullptr;
    QString m_sMappingError;
    QMap<QString, QString> m_mapStoredLocal;
    QMap<QString, QString> m_mapStoredRemote;
    QMap<QString, REMOTEMAPENTRY> m_mapKnownRemote;
    QMap<QString, LOCALMAPENTRY> m_mapFoundLocal;
    QMap<QString, REMOTEMAPENTRY> m_mapMappedRemote;
};

#endif
