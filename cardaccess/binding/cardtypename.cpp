/*
 * Splits the type code into a series byte (bits 16 to 23) and model bits, finds the series in a
 * table and fills its model or family format with hex digits; a series without a row falls through
 * to the "unknown" texts.
 */
#include "binding/cardtypename.h"

namespace {

struct SERIESNAME {
    int32_t lSeries;
    const char* pszModelFormat;
    const char* pszFamilyFormat;
};

const SERIESNAME g_astSeriesNames[] = {
    {3, "Ka7.%1", "Ka7.%1xx family"},
    {4, "Ka7.%1-Exp", "Ka7.%1xx-Exp family"},
    {5, "Ka9.%1", "Ka9.%1xx family"},
    {6, "Ka9.%1-Exp", "Ka9.%1xx-Exp family"},
    {7, "Lu6.%1-x8", "Lu6.%1xx-x8 family"},
    {8, "Lu9.%1-x4", "Lu9.%1xx-x4 family"},
    {9, "Ny3.%1-x4", "Ny3.%1xx-x4 family"},
    {10, "Ro4.%1-x16", "Ro4.%1xx-x16 family"},
};

} // namespace

QString GetCardTypeName(int32_t lCardType, int32_t lSerialNumber)
{
    const uint32_t dwType = static_cast<uint32_t>(lCardType);
    const uint32_t dwSeries = (dwType >> 16) & 0xFF;
    const bool bModel = (dwType & 0xFF) != 0;

    for (const SERIESNAME& stName : g_astSeriesNames) {
        if (static_cast<uint32_t>(stName.lSeries) != dwSeries)
            continue;
        // 0x072200 has a zero low byte, so only 0x22 goes in: "Lu6.22xx-x8 family". The serial
        // number is ignored here.
        if (!bModel)
            return QString::fromLatin1(stName.pszFamilyFormat).arg((dwType >> 8) & 0xFF, 2, 16, QLatin1Char('0'));
        QString sName = QString::fromLatin1(stName.pszModelFormat).arg(dwType & 0xFFFF, 4, 16, QLatin1Char('0'));
        if (lSerialNumber != -1)
            sName += QStringLiteral(" sn %1").arg(lSerialNumber, 5, 10, QLatin1Char('0'));
        return sName;
    }
    // The whole code is shown, series included: 0x0B2210 gives "unknown b2210".
    if (bModel)
        return QStringLiteral("unknown %1").arg(dwType, 4, 16, QLatin1Char('0'));
    return QStringLiteral("unknown %1 family").arg(dwType >> 8, 2, 16, QLatin1Char('0'));
}
