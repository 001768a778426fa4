// The sensor monitor: reads a card's temperatures, voltages, currents, power
// and fan speeds (base card, module and, in a LAN box, the box) once or every
// second and shows them as a tree of groups and sensors.
#ifndef ZELM_MONITOR_H
#define ZELM_MONITOR_H

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

#include "jobs/jobthread.h"

class QTreeWidget;

#define SENSOR_GROUP_BASE   0
#define SENSOR_GROUP_MODULE 1
#define SENSOR_GROUP_BOX    2
#define SENSOR_GROUPS       3

// Units of a sensor register's value.
#define SENSOR_UNIT_MV   0
#define SENSOR_UNIT_MA   1
#define SENSOR_UNIT_MW   2
#define SENSOR_UNIT_DEGC 3
#define SENSOR_UNIT_RPM  4

struct SENSORDESC {
    int32_t lRegister;
    QString sName;
    int32_t lUnit;
    int32_t lGroup;
};

struct SENSORROW {
    QString sName;
    QString sValue;
    int32_t lGroup;
};

// What decides which sensors a card has.
struct SENSORCARD {
    uint64_t qwMaskA = 0;
    uint64_t qwMaskB = 0;
    int32_t lSeries = 0;
    bool bInBox = false;        // a remote card with a LAN-box record
    int32_t lBoxFwVersion = 0;
    int32_t lBoxType = 0;
};

// The sensors in display order.
QVector<SENSORDESC> BuildSensorList(const SENSORCARD& stCard);
// "999.00 mV", "  1.00 V", "    45 °C"; empty for an unknown unit.
QString FormatSensorValue(int32_t lValue, int32_t lUnit);
QString SensorGroupName(int32_t lGroup);

// The rows of one report as a block that is complete in itself (it starts
// with its own length), and back.
QByteArray EncodeSensorRows(const QVector<SENSORROW>& vecRows);
QVector<SENSORROW> DecodeSensorRows(const void* pvData);

// The text "Save log" writes for the monitor's tree.
QString MonitorTreeText(const QString& sDisplayName, const QTreeWidget* poTree);

class CMonitorThread : public CJobThread {
    Q_OBJECT

public:
    CMonitorThread() : CJobThread(nullptr) {}

protected:
    uint32_t DoJob() override;

private:
    // Sleeps up to lMs; a cancel ends it at once.
    void Pause(int lMs);
};

class CMonitor : public CJob {
    Q_OBJECT

public:
    CMonitor(CARDINFO* pstCard, QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());

    void ProcessJobInfo(JOBINFO* pstJobInfo) override;

    // The expanded state of each group, kept for the whole process.
    static bool IsGroupExpanded(int32_t lGroup);
    static void SetGroupExpanded(int32_t lGroup, bool bExpanded);

public slots:
    void slStart() override;
    void slLoop() override;
    void slCancel() override;
    void slSave() override;

private:
    void ShowRows(const QVector<SENSORROW>& vecRows);
    void StopBusyBar();
};

#endif
