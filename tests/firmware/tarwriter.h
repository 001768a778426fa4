// Test helper: writes tar archives (ustar, with pax records where asked or
// where a name is too long) member by member, including the kinds of members
// and names a firmware package must never hold.
#ifndef ZELM_TARWRITER_H
#define ZELM_TARWRITER_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>

class CTarWriter {
public:
    enum EType : char { File = '0', HardLink = '1', SymLink = '2', CharDevice = '3', BlockDevice = '4',
                        Folder = '5', Fifo = '6' };

    // A pax record (e.g. "mtime") for the next member.
    void Pax(const QByteArray& baKey, const QByteArray& baValue)
    {
        const QByteArray baRecord = ' ' + baKey + '=' + baValue + '\n';
        int lLen = baRecord.size() + 1;
        while (QByteArray::number(lLen).size() + baRecord.size() != lLen)
            ++lLen;
        m_baPax += QByteArray::number(lLen) + baRecord;
    }

    // A member; lMode -1 is 0755 for a folder and 0644 otherwise. A name
    // longer than the header's field goes into a pax "path" record.
    void Add(const QByteArray& baName, EType eType = File, const QByteArray& baData = QByteArray(),
             const QByteArray& baLink = QByteArray(), int lMode = -1)
    {
        if (baName.size() > 99)
            Pax("path", baName);
        if (!m_baPax.isEmpty()) {
            Header("PaxHeader", 'x', m_baPax.size(), 0644, QByteArray());
            Data(m_baPax);
            m_baPax.clear();
        }
        Header(baName, eType, eType == File ? baData.size() : 0, lMode >= 0 ? lMode : eType == Folder ? 0755 : 0644,
               baLink);
        if (eType == File)
            Data(baData);
    }
    QByteArray Bytes() const { return m_ba + QByteArray(1024, '\0'); }
    bool Save(const QString& sPath, int lCut = -1) const
    {
        QFile oFile(sPath);
        const QByteArray ba = lCut < 0 ? Bytes() : Bytes().left(lCut);
        return oFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && oFile.write(ba) == ba.size();
    }

private:
    void Header(const QByteArray& baName, char cType, qint64 llSize, int lMode, const QByteArray& baLink)
    {
        char ac[512];
        memset(ac, 0, sizeof(ac));
        memcpy(ac, baName.constData(), qMin(baName.size(), 99));
        Octal(ac + 100, 8, lMode);
        Octal(ac + 108, 8, 0);
        Octal(ac + 116, 8, 0);
        Octal(ac + 124, 12, llSize);
        Octal(ac + 136, 12, 1700000000);
        memset(ac + 148, ' ', 8);
        ac[156] = cType;
        memcpy(ac + 157, baLink.constData(), qMin(baLink.size(), 99));
        memcpy(ac + 257, "ustar", 6);
        memcpy(ac + 263, "00", 2);
        unsigned lSum = 0;
        for (unsigned char c : ac)
            lSum += c;
        snprintf(ac + 148, 8, "%06o", lSum);
        ac[155] = ' ';
        m_ba.append(ac, 512);
    }
    void Data(const QByteArray& baData)
    {
        m_ba.append(baData);
        m_ba.append(QByteArray((512 - baData.size() % 512) % 512, '\0'));
    }
    static void Octal(char* pc, int lLen, qint64 llValue)
    {
        snprintf(pc, lLen, "%0*llo", lLen - 1, static_cast<long long>(llValue));
    }
    QByteArray m_ba;
    QByteArray m_baPax;
};

#endif
