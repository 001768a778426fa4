// Test helper of the firmware job tests: firmware files made for the cards of
// tests/fixtures/firmware/upgrade.conf, the stand-in's call trace, and a fresh
// lab before each test.
#ifndef ZELM_FIRMWAREJOBFIXTURE_H
#define ZELM_FIRMWAREJOBFIXTURE_H

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QMap>

#include "tables/cardtables.h"
#include "devices/cardinfo.h"
#include "binding/drvlib.h"
#include "firmwarefile/firmwaretables.h"
#include "firmwarefile/firmwarewriter.h"

// Devices of upgrade.conf.
enum { DEV_LU6, DEV_LU6_SLOW, DEV_NY3, DEV_LU6_FAILCONTROL, DEV_KA7, DEV_MISSING = 9 };

inline int32_t DeviceType(int lDevice)
{
    static const int32_t s_al[] = {0x072210, 0x072210, 0x093021, 0x072210, 0x033010};
    return lDevice >= 0 && lDevice < 5 ? s_al[lDevice] : 0x072210;
}

// A record as the enumeration leaves it (only what the firmware jobs read).
inline CARDINFO MakeRecord(int lDevice)
{
    CARDINFO st;
    st.pszDeviceName = "/dev/zelm" + QByteArray::number(lDevice);
    st.lCardType = DeviceType(lDevice);
    st.pszDisplayName = "Test card " + QByteArray::number(lDevice);
    st.lFwMainControl = 0x0001001A;
    st.lFwMainControlActive = 0x101A0000;
    return st;
}

// "<base>_type1_ver<v>_cc<cc>.kfw" with a header of that component and version.
inline QString WriteFirmware(const QString& sFolder, int32_t lFamily, const char* pszRow, int lVersion,
                             int lCustom = 0, uint32_t dwMinDriver = 0)
{
    const FWCOMPONENTROW* pst = FindFirmwareComponentByName(lFamily, pszRow);
    if (!pst)
        return QString();
    const QString sPath = QStringLiteral("%1/%2_type1_ver%3_cc%4.kfw")
                              .arg(sFolder, QString::fromLatin1(pszRow))
                              .arg(lVersion, 3, 10, QLatin1Char('0'))
                              .arg(lCustom, 2, 10, QLatin1Char('0'));
    const uint32_t dwVersion = 1u << 28 | uint32_t(lVersion) << 16 | uint32_t(lCustom) << 8;
    const bool bOk = SaveFirmwareFile(
        QFile::encodeName(sPath).constData(),
        MakeFirmwareFile(MakeTaggedPlan(60, uint32_t(pst->lComponentId), dwVersion, dwMinDriver, 0,
                                        MakeFirmwareSteps(6, 40, uint32_t(lVersion)))));
    return bOk ? sPath : QString();
}

// The stand-in's call trace of this test process.
class CTrace {
public:
    static QString Path() { return QStringLiteral("trace.txt"); }
    static void Clear()
    {
        QFile oFile(Path());
        oFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    static QStringList Lines()
    {
        QFile oFile(Path());
        if (!oFile.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(oFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static int Count(const QString& sNeedle)
    {
        int l = 0;
        for (const QString& s : Lines())
            l += s.contains(sNeedle) ? 1 : 0;
        return l;
    }
    // Handles opened (by their number) that were not closed exactly once.
    static QStringList BadlyClosedHandles()
    {
        QMap<QString, int> mapCloses;
        QStringList listOpened;
        static const QRegularExpression s_oOpen(QStringLiteral("zelm_hOpen .* -> h=(\\d+)"));
        static const QRegularExpression s_oClose(QStringLiteral("zelm_vClose h=(\\d+)"));
        for (const QString& s : Lines()) {
            const QRegularExpressionMatch oOpen = s_oOpen.match(s);
            if (oOpen.hasMatch() && oOpen.captured(1) != QLatin1String("0"))
                listOpened << oOpen.captured(1);
            const QRegularExpressionMatch oClose = s_oClose.match(s);
            if (oClose.hasMatch())
                ++mapCloses[oClose.captured(1)];
        }
        QStringList listBad;
        for (const QString& h : listOpened)
            if (mapCloses.value(h) != 1)
                listBad << h + QStringLiteral(":") + QString::number(mapCloses.value(h));
        return listBad;
    }
};

// A fresh lab: no card state from an earlier test, the library loaded anew, an empty trace.
inline bool FreshLab()
{
    DrvLib_vUnload();
    QDir(QString::fromLocal8Bit(qgetenv("ZELM_SIM_STATE_DIR"))).removeRecursively();
    const bool bOk = DrvLib_dwLoad() == DRV_LOAD_OK;
    CTrace::Clear();
    return bOk;
}

#endif
