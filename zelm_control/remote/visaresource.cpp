#include "remote/visaresource.h"

#include <QList>
#include <cstring>

namespace {

// Decimal digits only, at most lMaxDigits of them, no leading zero; value up to dwMax.
bool ParseDecimal(const QByteArray& s, int lMaxDigits, uint32_t dwMax, uint32_t* pdwValue)
{
    // The digit limit also keeps the sum below from overflowing: callers allow 3 digits, so it
    // ends at 999 at most. A single 0 passes, 01 does not.
    if (s.isEmpty() || s.size() > lMaxDigits || (s.size() > 1 && s.at(0) == '0'))
        return false;
    uint32_t dw = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        dw = dw * 10 + static_cast<uint32_t>(c - '0');
    }
    if (dw > dwMax)
        return false;
    *pdwValue = dw;
    return true;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

bool IsIPv4Address(const QByteArray& sAddress)
{
    if (sAddress.size() > 15)
        return false;
    // Empty parts are kept, so 1..2.3 has four parts too and fails on the empty one in
    // ParseDecimal.
    const QList<QByteArray> listParts = sAddress.split('.');
    if (listParts.size() != 4)
        return false;
    for (const QByteArray& sPart : listParts) {
        uint32_t dw = 0;
        if (!ParseDecimal(sPart, 3, 255, &dw))
            return false;
    }
    return true;
}

bool ParseVisaResource(const QByteArray& sVISA, VISARESOURCE* pstResource, QString* psWhy)
{
    auto Fail = [psWhy](const QString& sWhy) {
        if (psWhy)
            *psWhy = sWhy;
        return false;
    };
    for (char c : sVISA) {
        // Bytes above 127 fail either way: where char is signed they are negative and below the
        // blank, otherwise they lie above the tilde.
        if (c <= ' ' || c > '~')
            return Fail(QStringLiteral("holds a blank or a character that is not printable ASCII"));
    }
    // Cut by hand because QByteArray::split takes only a single character as separator.
    QList<QByteArray> listParts;
    int lFrom = 0;
    for (;;) {
        const int lAt = sVISA.indexOf("::", lFrom);
        if (lAt < 0) {
            listParts.append(sVISA.mid(lFrom));
            break;
        }
        listParts.append(sVISA.mid(lFrom, lAt - lFrom));
        lFrom = lAt + 2;
    }
    // Parts after the third are not looked at, so a string without the closing INSTR part is
    // accepted.
    if (listParts.size() < 3)
        return Fail(QStringLiteral("has no address and instance parts"));
    if (!IsIPv4Address(listParts.at(1)))
        return Fail(QStringLiteral("has no IPv4 address"));
    QByteArray sInstance = listParts.at(2);
    // A bare "inst" leaves an empty text, which ParseDecimal refuses.
    sInstance.replace("inst", "");
    VISARESOURCE st;
    if (!ParseDecimal(sInstance, 3, VISA_MAX_INSTANCE, &st.dwInstance))
        return Fail(QStringLiteral("has no instance number from 0 to %1").arg(VISA_MAX_INSTANCE));
    st.sAddress = listParts.at(1);
    if (sVISA.size() > 6 && sVISA.at(6) >= '0' && sVISA.at(6) <= '9')
        st.dwInterface = static_cast<uint32_t>(sVISA.at(6) - '0');
    if (pstResource)
        *pstResource = st;
    return true;
}

QByteArray FormatVisaResource(uint32_t dwInterface, const QByteArray& sAddress, uint32_t dwInstance)
{
    return QByteArrayLiteral("TCPIP[") + QByteArray::number(dwInterface) + QByteArrayLiteral("]::") + sAddress
           + QByteArrayLiteral("::inst") + QByteArray::number(dwInstance) + QByteArrayLiteral("::INSTR");
}

QString CachedCardVisaResource(const QByteArray& sAddress, int32_t lInstance)
{
    return QStringLiteral("TCPIP[]::%1::inst%2").arg(QString::fromLatin1(sAddress)).arg(lInstance);
}

QStringList BoxVisaResources(const QString& sAddress, int lCards)
{
    QStringList listsVISA;
    for (int i = 0; i < lCards; ++i)
        listsVISA << QStringLiteral("TCPIP::") + sAddress + QStringLiteral("::inst") + QString::number(i)
                         + QStringLiteral("::INSTR");
    return listsVISA;
}

QByteArray BoundedText(const char* pszBuffer, size_t nSize)
{
    if (!pszBuffer)
        return QByteArray();
    const void* pvEnd = memchr(pszBuffer, 0, nSize);
    const size_t nLen = pvEnd ? static_cast<size_t>(static_cast<const char*>(pvEnd) - pszBuffer) : nSize;
    return QByteArray(pszBuffer, static_cast<int>(nLen));
}

QByteArray FormatMacAddress(int64_t llMac)
{
    // Unsigned, so that the shifts below bring in no sign bits.
    const uint64_t qw = static_cast<uint64_t>(llMac);
    QByteArray s;
    for (int k = 0; k < 6; ++k) {
        if (k)
            s += ':';
        // The highest byte comes first: k = 0 shifts by 40, k = 5 by 0. A byte of 10 is padded to
        // 0a.
        s += QByteArray::number(static_cast<uint>((qw >> (40 - 8 * k)) & 0xFF), 16).rightJustified(2, '0');
    }
    return s;
}

bool ParseMacAddress(const QByteArray& sText, int64_t* pllMac)
{
    *pllMac = 0;
    const QList<QByteArray> listFields = sText.split(':');
    if (listFields.size() != 6)
        return false;
    uint64_t qw = 0;
    for (int k = 0; k < 6; ++k) {
        const QByteArray& s = listFields.at(k);
        // The digits are checked here because toUInt below is not asked whether it succeeded.
        if (s.isEmpty() || s.size() > 2 || !IsHexDigit(s.at(0)) || (s.size() == 2 && !IsHexDigit(s.at(1))))
            return false;
        // Field 4 is shifted by 8, so 1f there adds 0x1f00.
        qw |= static_cast<uint64_t>(s.toUInt(nullptr, 16)) << (40 - 8 * k);
    }
    *pllMac = static_cast<int64_t>(qw);
    return true;
}

IDNKIND ClassifyIdnAnswer(const QByteArray& sAnswer)
{
    if (sAnswer.isEmpty() || !sAnswer.contains("Korvanex"))
        return IDN_IGNORE;
    const int lFirst = sAnswer.indexOf(',');
    if (lFirst < 0)
        return IDN_CARD;
    const int lSecond = sAnswer.indexOf(',', lFirst + 1);
    // With commas at 8 and 16 this takes 7 characters from position 9. The comparison is exact, so
    // a blank after the comma would make the answer count as a card.
    const QByteArray sField = lSecond < 0 ? sAnswer.mid(lFirst + 1) : sAnswer.mid(lFirst + 1, lSecond - lFirst - 1);
    return sField == "no card" ? IDN_NOCARD : IDN_CARD;
}
