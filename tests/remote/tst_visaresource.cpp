// Resource strings, MAC address texts and identification answers.
#include <QtTest>

#include "remote/visaresource.h"

// Checks the text functions for remote devices without any driver or network: resource strings,
// MAC addresses, bounded buffers and identification answers. Most tests are pairs, where a _data
// method fills a table and the method of the same name runs once per row. Parsing and formatting
// are also run against each other, so a change to one form has to be matched in the other. The
// refused rows matter as much as the accepted ones, as they fix how strict the parsers are.
class TstVisaResource : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void formatRoundTrip();
    void boundedText();
    void mac_data();
    void mac();
    void answers_data();
    void answers();
};

// Rows that must be refused carry empty or zero fields as fillers, because parse() returns before
// it looks at them.
void TstVisaResource::parse_data()
{
    QTest::addColumn<QByteArray>("visa");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<uint>("instance");
    QTest::addColumn<uint>("interface");

    // The number in the brackets is the interface, here 3. The next two rows show that missing or
    // empty brackets both give interface 0.
    QTest::newRow("discovery form") << QByteArray("TCPIP[3]::192.168.1.20::inst7::INSTR") << true
                                    << QByteArray("192.168.1.20") << 7u << 3u;
    QTest::newRow("by-address form") << QByteArray("TCPIP::10.0.0.10::inst2::INSTR") << true
                                     << QByteArray("10.0.0.10") << 2u << 0u;
    QTest::newRow("reopen form") << QByteArray("TCPIP[]::10.0.0.2::inst0") << true << QByteArray("10.0.0.2") << 0u
                                 << 0u;
    // 10 characters up to the address, 15 for the address, 8 for "::inst15" and 7 for "::INSTR"
    // make 40. Nothing may be cut at that length.
    QTest::newRow("40 characters stay whole") << QByteArray("TCPIP[0]::192.168.100.200::inst15::INSTR") << true
                                              << QByteArray("192.168.100.200") << 15u << 0u;
    QTest::newRow("instance without inst") << QByteArray("TCPIP::10.0.0.1::4::INSTR") << true
                                           << QByteArray("10.0.0.1") << 4u << 0u;
    // 255 is the largest instance; the next row, 256, must be refused and not wrap to 0.
    QTest::newRow("instance 255") << QByteArray("TCPIP::10.0.0.1::inst255") << true << QByteArray("10.0.0.1")
                                  << 255u << 0u;
    QTest::newRow("instance 256") << QByteArray("TCPIP::10.0.0.1::inst256") << false << QByteArray() << 0u << 0u;
    QTest::newRow("instance no number") << QByteArray("TCPIP::10.0.0.1::instX") << false << QByteArray() << 0u << 0u;
    QTest::newRow("instance negative") << QByteArray("TCPIP::10.0.0.1::inst-1") << false << QByteArray() << 0u << 0u;
    QTest::newRow("host name") << QByteArray("TCPIP::box.lab::inst0::INSTR") << false << QByteArray() << 0u << 0u;
    QTest::newRow("octet 256") << QByteArray("TCPIP::10.0.0.256::inst0") << false << QByteArray() << 0u << 0u;
    // 010 would be 10 in decimal but 8 if read as octal, so a leading zero is refused and not
    // interpreted.
    QTest::newRow("leading zero") << QByteArray("TCPIP::10.0.0.010::inst0") << false << QByteArray() << 0u << 0u;
    QTest::newRow("three octets") << QByteArray("TCPIP::10.0.0::inst0") << false << QByteArray() << 0u << 0u;
    QTest::newRow("no instance part") << QByteArray("TCPIP::10.0.0.1") << false << QByteArray() << 0u << 0u;
    QTest::newRow("blank") << QByteArray("TCPIP::10.0.0.1::inst0 ::INSTR") << false << QByteArray() << 0u << 0u;
    QTest::newRow("path in it") << QByteArray("TCPIP::../../etc::inst0") << false << QByteArray() << 0u << 0u;
    QTest::newRow("markup") << QByteArray("TCPIP::<b>1.2.3.4</b>::inst0") << false << QByteArray() << 0u << 0u;
    QTest::newRow("control character") << QByteArray("TCPIP::10.0.0.1::inst0\n::INSTR") << false << QByteArray()
                                       << 0u << 0u;
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << 0u << 0u;
    // The dots imitate a discovery buffer that was filled up instead of terminated. They follow
    // the complete "::INSTR" and are ignored.
    QTest::newRow("filled buffer tail") << QByteArray("TCPIP[0]::10.0.0.10::inst1::INSTR.................") << true
                                        << QByteArray("10.0.0.10") << 1u << 0u;
}

void TstVisaResource::parse()
{
    QFETCH(QByteArray, visa);
    QFETCH(bool, valid);
    VISARESOURCE st;
    QString sWhy;
    QCOMPARE(ParseVisaResource(visa, &st, &sWhy), valid);
    // The reason must be empty for an accepted string and filled for a refused one, so a caller
    // can show it as it is.
    QCOMPARE(sWhy.isEmpty(), valid);
    if (!valid)
        return;
    // QTEST compares with the column of that name in the current row.
    QTEST(st.sAddress, "address");
    QTEST(st.dwInstance, "instance");
    QTEST(st.dwInterface, "interface");
}

// Uses the largest instance and an address of full length, and an interface other than 0, so a
// field that got lost or swapped on the way would show.
void TstVisaResource::formatRoundTrip()
{
    const QByteArray s = FormatVisaResource(9, "192.168.100.200", 255);
    QCOMPARE(s, QByteArray("TCPIP[9]::192.168.100.200::inst255::INSTR"));
    VISARESOURCE st;
    QVERIFY(ParseVisaResource(s, &st));
    QCOMPARE(st.dwInterface, 9u);
    QCOMPARE(st.sAddress, QByteArray("192.168.100.200"));
    QCOMPARE(st.dwInstance, 255u);
}

void TstVisaResource::boundedText()
{
    // There is no terminator in these four bytes, so the given size alone has to stop the reading.
    const char acFull[4] = {'a', 'b', 'c', 'd'};
    QCOMPARE(BoundedText(acFull, sizeof(acFull)), QByteArray("abcd"));
    // The text ends at the first zero byte; the characters behind it are leftovers and must not
    // appear.
    const char acShort[4] = {'a', 0, 'c', 'd'};
    QCOMPARE(BoundedText(acShort, sizeof(acShort)), QByteArray("a"));
    QCOMPARE(BoundedText(nullptr, 4), QByteArray());
}

// A refused text must give the number 0. Since mac() starts with -1, this shows that the parser
// sets the result on failure too.
void TstVisaResource::mac_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("mac");
    QTest::newRow("lower case") << QByteArray("00:1b:2c:3d:4e:5f") << true << qint64(0x001B2C3D4E5F);
    // A field may have one digit and any case: 2:5A:1:0:50:15 is read as 02 5A 01 00 50 15.
    QTest::newRow("upper case, one digit") << QByteArray("2:5A:1:0:50:15") << true << qint64(0x025A01005015);
    QTest::newRow("five fields") << QByteArray("00:1b:2c:3d:4e") << false << qint64(0);
    QTest::newRow("seven fields") << QByteArray("00:1b:2c:3d:4e:5f:01") << false << qint64(0);
    QTest::newRow("three digits") << QByteArray("00:1b:2c:3d:4e:5ff") << false << qint64(0);
    QTest::newRow("not hex") << QByteArray("00:1b:2c:3d:4e:zz") << false << qint64(0);
    // The text still splits into six fields, so counting them is not enough: the empty second one
    // has to be refused itself.
    QTest::newRow("empty field") << QByteArray("00::2c:3d:4e:5f") << false << qint64(0);
    // Common number conversions take "+1" as 1, so a sign needs a check of its own.
    QTest::newRow("sign") << QByteArray("00:+1:2c:3d:4e:5f") << false << qint64(0);
}

void TstVisaResource::mac()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint64, mac);
    int64_t ll = -1;
    QCOMPARE(ParseMacAddress(text, &ll), valid);
    QCOMPARE(static_cast<qint64>(ll), mac);
    if (!valid)
        return;
    // The written form is the canonical one and reads back to the same number.
    const QByteArray sWritten = FormatMacAddress(ll);
    // Six fields of two digits and five colons make 17 characters. Only such a text in lower case
    // is already in the written form; the short upper-case row is checked by reading back alone.
    if (text.size() == 17 && text == text.toLower())
        QCOMPARE(sWritten, text);
    int64_t llBack = 0;
    QVERIFY(ParseMacAddress(sWritten, &llBack));
    QCOMPARE(llBack, ll);
}

// The second field decides between a card and a box without one, but only for the expected maker,
// whose name is compared with its case. An answer with nothing behind the maker still counts as a
// card.
void TstVisaResource::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("kind");
    QTest::newRow("card") << QByteArray("Korvanex GmbH,Lu6.4421,71901,14") << int(IDN_CARD);
    QTest::newRow("box without card") << QByteArray("Korvanex GmbH,no card,0,14") << int(IDN_NOCARD);
    QTest::newRow("no card as last field") << QByteArray("Korvanex GmbH,no card") << int(IDN_NOCARD);
    // "no card" counts only as the second field; here it is the third.
    QTest::newRow("no card elsewhere") << QByteArray("Korvanex GmbH,Lu6,no card,14") << int(IDN_CARD);
    QTest::newRow("other maker") << QByteArray("Acme Instruments,no card,0,1") << int(IDN_IGNORE);
    QTest::newRow("maker in lower case") << QByteArray("korvanex gmbh,no card,0,1") << int(IDN_IGNORE);
    QTest::newRow("without commas") << QByteArray("Korvanex GmbH") << int(IDN_CARD);
    QTest::newRow("empty") << QByteArray() << int(IDN_IGNORE);
}

void TstVisaResource::answers()
{
    QFETCH(QByteArray, answer);
    // The enum is cast because QTEST needs the same type as the int column.
    QTEST(int(ClassifyIdnAnswer(answer)), "kind");
}

QTEST_APPLESS_MAIN(TstVisaResource)
#include "tst_visaresource.moc"
