/*
 * Reads a card's sensors in a worker and shows them as a tree in a dialog. The worker fetches two
 * sensor masks, has the rule table turn them into a list of registers, then reads and formats each
 * register and packs the rows into one length-prefixed block per report. The dialog unpacks that
 * block and rebuilds the whole tree from it, or shows a single error item when the report carries
 * an error code. Group numbers tie the stages together: they are the top-level index in the tree
 * and the index into the process-wide expanded flags.
 */
#include "jobs/monitor.h"

#include <QDataStream>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QMutexLocker>
#include <QDeadlineTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstring>

#include "binding/drvlib.h"

// ================================================================ sensor table

namespace {

// Zero cannot clash with a real series mask, since such a mask has at least one bit set.
const uint32_t ANY = 0;
// Series masks are tested against 1 << series: a series 8 card gives 0x100, which meets this
// 0x180, while series 9 gives 0x200 and does not.
const uint32_t S78 = (1u << 7) | (1u << 8);
const uint32_t S9 = 1u << 9;
const uint32_t S10 = 1u << 10;

// One row of the sensor table. A row yields a sensor when its series mask fits the card and its
// own condition holds: a set bit in mask A, or a new enough box firmware for 'L'. The B mask has
// no rows here; BuildSensorList generates those sensors in a loop.
struct SENSORRULE {
    char cMask;          // 'A', 'B', or 'L' for a LAN-box sensor
    int32_t lBit;        // mask bit; for 'L' the lowest box firmware version minus one
    uint32_t dwSeries;   // series the row is for (bit n: series n), ANY for all
    int32_t lRegister;
    const char* pszName;
    int32_t lUnit;
    int32_t lGroup;
    bool bBoxType6;      // 'L' only: the box type word's top byte must be 6
};

// Row order is display order. The 'L' rows must stay together at the end, because the first of
// them triggers the insertion of the B mask's sensors. Registers do not follow the bit numbers, so
// a new row needs its register looked up rather than computed from its neighbours. Several bits
// appear twice with different series masks, which gives the same register another name per series.
const SENSORRULE s_astRules[] = {
    {'A', 0, ANY, 500025, "Base FPGA Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_BASE, false},
    {'A', 55, ANY, 500100, "Base Board Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_BASE, false},
    {'A', 56, ANY, 500103, "Base Power Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_BASE, false},
    {'A', 1, S78, 500026, "ADC / DAC Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 2, S78, 500027, "Frontend Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 1, S9, 500026, "ModA Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 2, S9, 500027, "ModB Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 32, S9, 500046, "ModA Ch0-Amp0 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 33, S9, 500047, "ModA Ch0-Amp1 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 34, S9, 500048, "ModA Ch1-Amp0 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 35, S9, 500049, "ModA Ch1-Amp1 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 48, S9, 500074, "ModA Supervisor Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 36, S9, 500050, "ModB Ch2-Amp0 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 37, S9, 500051, "ModB Ch2-Amp1 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 38, S9, 500052, "ModB Ch3-Amp0 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 39, S9, 500053, "ModB Ch3-Amp1 Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 49, S9, 500075, "ModB Supervisor Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 1, S10, 500026, "ADC / DAC Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 2, S10, 500027, "Frontend Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 3, S10, 500090, "Power Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 61, S10, 500114, "Clock Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_MODULE, false},
    {'A', 4, ANY, 500000, "12V Bus", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 5, ANY, 500001, "12V Con", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 7, ANY, 500003, "12V In", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 8, ANY, 500004, "I_12V In", SENSOR_UNIT_MA, SENSOR_GROUP_BASE, false},
    {'A', 9, ANY, 500005, "P_12V In", SENSOR_UNIT_MW, SENSOR_GROUP_BASE, false},
    {'A', 10, ANY, 500006, "3v3", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 11, ANY, 500007, "2v5", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 12, ANY, 500008, "Core", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 60, ANY, 500106, "Core (remote)", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 59, ANY, 500105, "Core", SENSOR_UNIT_MA, SENSOR_GROUP_BASE, false},
    {'A', 13, ANY, 500009, "AVtt", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 14, ANY, 500010, "AVcc", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 54, ANY, 500096, "VccAux", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 15, ANY, 500011, "MemVcc", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 16, ANY, 500012, "MemVtt", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 50, ANY, 500094, "MemVtt A", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 51, ANY, 500095, "MemVtt B", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 52, ANY, 500097, "MemVaux A", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 53, ANY, 500098, "MemVaux B", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 17, ANY, 500013, "+CP", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 18, ANY, 500014, "-CP", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 19, ANY, 500015, "+5VA", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 20, ANY, 500016, "ADCA", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 21, ANY, 500017, "ADCD", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 22, ANY, 500018, "OPpos", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 23, ANY, 500019, "OPneg", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 25, ANY, 500021, "Comp+", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 24, ANY, 500020, "Comp-", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 26, ANY, 500031, "1v8 Base", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 27, ANY, 500032, "1v8 Module", SENSOR_UNIT_MV, SENSOR_GROUP_BASE, false},
    {'A', 28, ANY, 500033, "ModA0", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 29, ANY, 500034, "ModA1", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 30, ANY, 500035, "ModB0", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},
    {'A', 31, ANY, 500037, "ModB1", SENSOR_UNIT_MV, SENSOR_GROUP_MODULE, false},   // 500036 is not this sensor
    {'A', 40, ANY, 500062, "ModA Ch0+", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 41, ANY, 500063, "ModA Ch0-", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 42, ANY, 500064, "ModA Ch1+", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 43, ANY, 500065, "ModA Ch1-", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 44, ANY, 500066, "ModB Ch2+", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 45, ANY, 500067, "ModB Ch2-", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 46, ANY, 500068, "ModB Ch3+", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 47, ANY, 500069, "ModB Ch3-", SENSOR_UNIT_MA, SENSOR_GROUP_MODULE, false},
    {'A', 57, ANY, 500092, "Base Fan0", SENSOR_UNIT_RPM, SENSOR_GROUP_BASE, false},
    {'A', 58, ANY, 500093, "Base Fan1", SENSOR_UNIT_RPM, SENSOR_GROUP_BASE, false},
    // B 0 to B 10: "Mod0" to "Mod10", B 11 to B 16: "Mod11" to "Mod16" (added below)
    {'L', 30, ANY, REG_BOX_TEMPERATURE, "Temperature", SENSOR_UNIT_DEGC, SENSOR_GROUP_BOX, false},
    {'L', 65, ANY, REG_BOX_FAN0, "Fan0", SENSOR_UNIT_RPM, SENSOR_GROUP_BOX, false},
    {'L', 65, ANY, REG_BOX_FAN1, "Fan1", SENSOR_UNIT_RPM, SENSOR_GROUP_BOX, true},
};

// lBit must lie in 0 to 63, as a larger or negative shift is undefined. The mask is 64 bits wide
// because the table uses bits up to 61.
bool Bit(uint64_t qwMask, int32_t lBit)
{
    return (qwMask >> lBit) & 1u;
}

} // namespace

// Walks the table once and keeps the rows that fit the card, so the result has table order with
// the B mask's sensors placed between the 'A' and 'L' rows.
QVector<SENSORDESC> BuildSensorList(const SENSORCARD& stCard)
{
    QVector<SENSORDESC> vec;
    // A series outside 0 to 31 gets no bit at all, which avoids an undefined shift and leaves such
    // a card with only the rows marked ANY.
    const uint32_t dwSeriesBit = stCard.lSeries >= 0 && stCard.lSeries < 32 ? 1u << stCard.lSeries : 0;
    // Makes sure the B mask's sensors are added once, although several 'L' rows follow.
    bool bModRowsDone = false;
    for (const SENSORRULE& r : s_astRules) {
        if (r.cMask == 'L' && !bModRowsDone) {
            // The B mask's module voltages come after the A rows.
            for (int32_t lBit = 0; lBit <= 16; ++lBit) {
                // The registers lie in two separate runs: bit 0 is 500078 and bit 10 is 500088,
                // then bit 11 jumps to 500107 and bit 16 ends at 500112. A single offset would hit
                // registers that other rows use, such as 500090 for bit 12.
                if (Bit(stCard.qwMaskB, lBit))
                    vec.append({lBit <= 10 ? 500078 + lBit : 500107 + (lBit - 11), QString("Mod%1").arg(lBit),
                                SENSOR_UNIT_MV, SENSOR_GROUP_MODULE});
            }
            bModRowsDone = true;
        }
        // This comes after the B mask block on purpose: those sensors do not depend on the series
        // or on whether the 'L' row itself is taken.
        if (r.dwSeries != ANY && !(r.dwSeries & dwSeriesBit))
            continue;
        // For 'L' rows the comparison is strict, so a limit of 65 asks for firmware 66 or later.
        // The box type is made unsigned before the shift so that a set top bit is not extended;
        // 0x06000000 passes the type check, 0x05000000 does not.
        bool bTake = false;
        if (r.cMask == 'A')
            bTake = Bit(stCard.qwMaskA, r.lBit);
        else if (r.cMask == 'L')
            bTake = stCard.bInBox && stCard.lBoxFwVersion > r.lBit &&
                    (!r.bBoxType6 || ((static_cast<uint32_t>(stCard.lBoxType) >> 24) & 0xFF) == 6);
        if (bTake)
            vec.append({r.lRegister, QString::fromLatin1(r.pszName), r.lUnit, r.lGroup});
    }
    return vec;
}

// Milli-units switch to the full unit from a magnitude of 1000 on, so 12050 mV becomes " 12.05 V"
// and -1500 mA becomes " -1.50 A". Numbers are padded to six characters, which lines the units up
// in a fixed-width font.
QString FormatSensorValue(int32_t lValue, int32_t lUnit)
{
    // Both arrays are indexed by the unit constant itself, so the mV, mA and mW constants must
    // remain 0, 1 and 2 in this order.
    static const char* const s_apszSmall[] = {"mV", "mA", "mW"};
    static const char* const s_apszLarge[] = {"V", "A", "W"};
    switch (lUnit) {
    case SENSOR_UNIT_MV:
    case SENSOR_UNIT_MA:
    case SENSOR_UNIT_MW: {
        // Widened to 64 bits first because the magnitude of the smallest 32-bit value does not fit
        // in 32 bits.
        const bool bSmall = qAbs(static_cast<int64_t>(lValue)) < 1000;
        const double dValue = bSmall ? lValue : lValue / 1000.0;
        return QString("%1 ").arg(dValue, 6, 'f', 2) + (bSmall ? s_apszSmall[lUnit] : s_apszLarge[lUnit]);
    }
    case SENSOR_UNIT_DEGC:
        return QString("%1 \u00B0C").arg(static_cast<double>(lValue), 6, 'f', 0);
    case SENSOR_UNIT_RPM:
        return QString("%1 RPM").arg(static_cast<double>(lValue), 6, 'f', 0);
    default:
        return QString();
    }
}

QString SensorGroupName(int32_t lGroup)
{
    switch (lGroup) {
    case SENSOR_GROUP_BASE: return "Base card";
    case SENSOR_GROUP_MODULE: return "Module";
    case SENSOR_GROUP_BOX: return "Tarvio";
    default: return QString();
    }
}

// ================================================================ report data
//
// quint32 length of what follows, then a QDataStream (Qt 5.15 format) of the
// row count and, per row, name, value text and group.

QByteArray EncodeSensorRows(const QVector<SENSORROW>& vecRows)
{
    // The body is built separately since its length has to stand in front of it. The inner scope
    // ends the stream before the size is taken.
    QByteArray oBody;
    {
        QDataStream oStream(&oBody, QIODevice::WriteOnly);
        oStream.setVersion(QDataStream::Qt_5_15);
        oStream << quint32(vecRows.size());
        for (const SENSORROW& st : vecRows)
            oStream << st.sName << st.sValue << qint32(st.lGroup);
    }
    // The prefix is copied in host byte order, unlike the stream's own numbers, and does not count
    // its own four bytes. DecodeSensorRows reads it back the same way, so the two must change
    // together.
    const quint32 dwLen = static_cast<quint32>(oBody.size());
    QByteArray oBlock(reinterpret_cast<const char*>(&dwLen), sizeof(dwLen));
    return oBlock + oBody;
}

// Takes only a pointer, so the block's own prefix decides how many bytes are read; pvData must
// point to a complete block from EncodeSensorRows. Null gives an empty list.
QVector<SENSORROW> DecodeSensorRows(const void* pvData)
{
    QVector<SENSORROW> vec;
    if (!pvData)
        return vec;
    quint32 dwLen = 0;
    std::memcpy(&dwLen, pvData, sizeof(dwLen));
    // Wraps the caller's memory without copying it, so pvData has to stay valid until this
    // function returns. The decoded strings are copies of their own and may outlive it.
    const QByteArray oBody = QByteArray::fromRawData(static_cast<const char*>(pvData) + sizeof(dwLen),
                                                     static_cast<int>(dwLen));
    QDataStream oStream(oBody);
    oStream.setVersion(QDataStream::Qt_5_15);
    quint32 dwCount = 0;
    oStream >> dwCount;
    // The status test ends the loop when the data runs out before the announced count is reached.
    for (quint32 i = 0; i < dwCount && oStream.status() == QDataStream::Ok; ++i) {
        SENSORROW st;
        qint32 lGroup = 0;
        oStream >> st.sName >> st.sValue >> lGroup;
        st.lGroup = lGroup;
        // A row that was only partly read is dropped instead of being added with empty fields.
        if (oStream.status() == QDataStream::Ok)
            vec.append(st);
    }
    return vec;
}

// Works from the tree as displayed, not from the sensor data, so groups hidden for lack of sensors
// are left out while collapsed ones are still written in full.
QString MonitorTreeText(const QString& sDisplayName, const QTreeWidget* poTree)
{
    QString sText = sDisplayName + "\n";
    for (int i = 0; i < poTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* poGroup = poTree->topLevelItem(i);
        if (poGroup->isHidden())
            continue;
        sText += poGroup->text(0) + "\n";
        // The longest name in the group sets the column for its values. With "Core" and "12V Bus"
        // it is 7, so "Core:" is padded to 8 characters and both values start at the same place.
        int lLongest = 0;
        for (int j = 0; j < poGroup->childCount(); ++j)
            lLongest = qMax(lLongest, poGroup->child(j)->text(0).size());
        for (int j = 0; j < poGroup->childCount(); ++j) {
            const QTreeWidgetItem* poChild = poGroup->child(j);
            sText += "    " + (poChild->text(0) + ":").leftJustified(lLongest + 1) + " " + poChild->text(1) + "\n";
        }
    }
    return sText;
}

// ===================================================================== worker

uint32_t CMonitorThread::DoJob()
{
    // The masks are read once, ahead of the loop. If either read fails there is no sensor list to
    // work with, and the job ends with that error code.
    int64_t llMaskA = 0, llMaskB = 0;
    uint32_t dwError = DrvLib_dwGetParam_i64(m_hDrv, REG_SENSOR_MASK_A, &llMaskA);
    if (dwError == 0)
        dwError = DrvLib_dwGetParam_i64(m_hDrv, REG_SENSOR_MASK_B, &llMaskB);
    if (dwError != 0)
        return dwError;

    // Without a card record the defaults stay in force: series 0 and no box, which leaves the ANY
    // rows and the B mask's sensors.
    SENSORCARD stCard;
    stCard.qwMaskA = static_cast<uint64_t>(llMaskA);
    stCard.qwMaskB = static_cast<uint64_t>(llMaskB);
    if (m_pstCard) {
        stCard.lSeries = m_pstCard->Series();
        // The record pointer is part of the condition because the two reads below dereference it.
        stCard.bInBox = m_pstCard->bRemote && m_pstCard->pstBoxInfo;
        if (stCard.bInBox) {
            stCard.lBoxFwVersion = m_pstCard->pstBoxInfo->lBoxFwVersion;
            stCard.lBoxType = m_pstCard->pstBoxInfo->lBoxType;
        }
    }
    const QVector<SENSORDESC> vecSensors = BuildSensorList(stCard);

    QVector<SENSORROW> vecRows;
    // Runs at least once, so a single update and a loop share this code; only m_bLoop leads to
    // another pass.
    do {
        vecRows.clear();
        dwError = 0;
        for (const SENSORDESC& st : vecSensors) {
            int32_t lValue = 0;
            dwError = DrvLib_dwGetParam_i32(m_hDrv, st.lRegister, &lValue);
            // The first failing register ends the pass. The rows gathered so far still travel with
            // the report, but the dialog looks at the error code first and does not show them. In
            // loop mode the next pass tries again.
            if (dwError != 0)
                break;
            vecRows.append({st.sName, FormatSensorValue(lValue, st.lUnit), st.lGroup});
        }
        // A cancel during the reads suppresses the report of that pass.
        if (!IsCancelled()) {
            const QByteArray oData = EncodeSensorRows(vecRows);
            SendJobInfo(dwError, false, oData.constData(), static_cast<uint32_t>(oData.size()), true,
                        m_bLoop ? 0.0 : 100.0);
        }
        // The pause follows the reads, so the update period is one second plus the time the reads
        // take.
        if (m_bLoop)
            Pause(1000);
    } while (!IsCancelled() && m_bLoop);
    // A failed sensor read does not end up here: its code went out with the report of its pass.
    return 0;
}

void CMonitorThread::Pause(int lMs)
{
    // The cancel wakes the hand-shake's waiters (slEndWait) under the same mutex.
    QDeadlineTimer oDeadline(lMs);
    // The cancel flag is tested with the mutex held, so a wake-up cannot slip in between the test
    // and the wait. The wait releases the mutex while it sleeps. Looping on a fixed deadline means
    // that a wake-up meant for something else neither cuts the pause short nor restarts its full
    // length.
    QMutexLocker oLock(&m_oMutex);
    while (!m_bCancel.load() && !oDeadline.hasExpired())
        m_oWaitCondition.wait(&m_oMutex, oDeadline);
}

// ===================================================================== dialog

namespace {
// Indexed by group number and shared by all monitor dialogs of the process; all groups start
// expanded.
bool s_abGroupExpanded[SENSOR_GROUPS] = {true, true, true};
}

// An unknown group number counts as collapsed, and SetGroupExpanded ignores it, so neither reaches
// outside the array.
bool CMonitor::IsGroupExpanded(int32_t lGroup)
{
    return lGroup >= 0 && lGroup < SENSOR_GROUPS && s_abGroupExpanded[lGroup];
}

void CMonitor::SetGroupExpanded(int32_t lGroup, bool bExpanded)
{
    if (lGroup >= 0 && lGroup < SENSOR_GROUPS)
        s_abGroupExpanded[lGroup] = bExpanded;
}

CMonitor::CMonitor(CARDINFO* pstCard, QWidget* poParent, Qt::WindowFlags oFlags) : CJob(pstCard, true, poParent, oFlags)
{
    m_poText->setText("Press Start to update the values once or Loop to update the values continuously.");
    if (pstCard && pstCard->Series() == 10)
        resize(width(), 800);
    else
        resize(width(), height() + 150);
    poStackedWidget->setCurrentWidget(poPageTree);
    m_poTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setWindowTitle("Monitor " + QString::fromLocal8Bit(pstCard ? pstCard->pszDisplayName : QByteArray()));
    // What the user does to a group counts for later updates and dialogs.
    auto fnRemember = [this](QTreeWidgetItem* poItem, bool bExpanded) {
        // The index is -1 for anything but a top-level item. The count test keeps the lone error
        // item, which also has index 0, from being taken for the base card group.
        const int lIndex = m_poTree->indexOfTopLevelItem(poItem);
        if (lIndex >= 0 && m_poTree->topLevelItemCount() == SENSOR_GROUPS)
            SetGroupExpanded(lIndex, bExpanded);
    };
    connect(m_poTree, &QTreeWidget::itemExpanded, this, [fnRemember](QTreeWidgetItem* po) { fnRemember(po, true); });
    connect(m_poTree, &QTreeWidget::itemCollapsed, this, [fnRemember](QTreeWidgetItem* po) { fnRemember(po, false); });
    // The first reading starts as soon as the dialog is built. It has to come last, after the tree
    // and its connections are set up.
    slStart();
}

// Each run gets a new worker, and the previous one is deleted before its pointer is overwritten.
// The worker must exist before the base class starts the job. Resetting the range also ends a busy
// bar left from a loop.
void CMonitor::slStart()
{
    m_poProgress->setRange(0, 100);
    DeleteWorker();
    m_poThread = new CMonitorThread();
    CJob::slStart();
}

void CMonitor::slLoop()
{
    // An equal minimum and maximum of 0 turns the progress bar into a busy indicator, as a loop
    // has no end to measure against.
    m_poProgress->setRange(0, 0);
    DeleteWorker();
    m_poThread = new CMonitorThread();
    CJob::slLoop();
    // If the base class did not get the loop running, no report would come to end the busy bar, so
    // it is stopped here.
    if (!m_bRunning)
        StopBusyBar();
}

void CMonitor::slCancel()
{
    CJob::slCancel();
    StopBusyBar();
}

// Acts only on a bar in the busy state, so it can be called from several places and leaves the
// value of a normal progress bar alone.
void CMonitor::StopBusyBar()
{
    if (m_poProgress->minimum() == 0 && m_poProgress->maximum() == 0) {
        m_poProgress->setRange(0, 100);
        m_poProgress->setValue(100);
    }
}

void CMonitor::ProcessJobInfo(JOBINFO* pstJobInfo)
{
    // The error item replaces all groups, leaving one top-level item. ShowRows and the expand
    // handler recognise this state by the item count.
    if (pstJobInfo->dwError != 0) {
        m_poTree->clear();
        m_poTree->addTopLevelItem(new QTreeWidgetItem(QStringList{"Error", QString::number(pstJobInfo->dwError)}));
    } else if (pstJobInfo->pvData) {
        // A report without error and without data leaves the tree as it is.
        ShowRows(DecodeSensorRows(pstJobInfo->pvData));
    }
    if (pstJobInfo->bFinished)
        StopBusyBar();   // a loop that ended by itself (the masks could not be read)
}

void CMonitor::ShowRows(const QVector<SENSORROW>& vecRows)
{
    // The expanded states are taken from the old tree before it is cleared. With three groups
    // present all are read; with an empty tree or the lone error item, none are, and the
    // remembered states survive.
    const int lTop = m_poTree->topLevelItemCount();
    for (int lGroup = 0; lGroup < SENSOR_GROUPS; ++lGroup) {
        if (lTop > (lGroup == SENSOR_GROUP_BOX ? 2 : 1))
            SetGroupExpanded(lGroup, m_poTree->topLevelItem(lGroup)->isExpanded());
    }
    // Without this, expanding the groups below would emit the signals that record a user's choice.
    // The block lasts until the function returns.
    const QSignalBlocker oBlock(m_poTree);   // the rebuild is no user action
    m_poTree->clear();
    // All groups are inserted, even empty ones, so that the top-level index equals the group
    // number. They start hidden and are revealed by their first row.
    QTreeWidgetItem* apoGroups[SENSOR_GROUPS];
    for (int lGroup = 0; lGroup < SENSOR_GROUPS; ++lGroup) {
        apoGroups[lGroup] = new QTreeWidgetItem(QStringList{SensorGroupName(lGroup), QString()});
        m_poTree->insertTopLevelItem(lGroup, apoGroups[lGroup]);
        apoGroups[lGroup]->setHidden(true);
    }
    QFont oValueFont("Monospace");
    oValueFont.setStyleHint(QFont::TypeWriter);
    for (const SENSORROW& st : vecRows) {
        // Group numbers come out of the decoded block and index the array below, so one outside
        // the range is skipped.
        if (st.lGroup < 0 || st.lGroup >= SENSOR_GROUPS)
            continue;
        QTreeWidgetItem* poRow = new QTreeWidgetItem(apoGroups[st.lGroup], QStringList{st.sName, st.sValue});
        poRow->setFont(1, oValueFont);
        apoGroups[st.lGroup]->setHidden(false);
    }
    // Applied once the rows are in place, with the states saved at the top of this function or by
    // an earlier user action.
    for (int lGroup = 0; lGroup < SENSOR_GROUPS; ++lGroup)
        apoGroups[lGroup]->setExpanded(IsGroupExpanded(lGroup));
}

void CMonitor::slSave()
{
    const QString sFile = QFileDialog::getSaveFileName(this, "Select file name", QString(), "*.txt");
    // An empty name means the file dialog was cancelled.
    if (sFile.isEmpty())
        return;
    // The text is built after the file dialog closes, so it holds the values shown at that moment
    // rather than those from when saving was requested.
    const QString sText =
        MonitorTreeText(QString::fromLocal8Bit(m_pstCard ? m_pstCard->pszDisplayName : QByteArray()), m_poTree);
    WriteTextFile(sFile, sText, "The values");
}
