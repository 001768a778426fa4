// The program's message boxes and its lines on the error output: a box waits
// for its answer with its text plain or rich; in automatic mode nothing waits,
// and the box is one "zelm_control: <title>: <text>" line instead.
#include <QtTest>

#include <QWidget>
#include <thread>
#include <vector>

#include "program/globals.h"
#include "program/messagebox.h"
#include "stderrcapture.h"
#include "uianswerer.h"

namespace {

enum BOXKIND { KIND_PLAIN, KIND_RICH, KIND_QUESTION };

// Shows the box of the kind; the answer of a question, true for the others.
bool Show(int lKind, QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText)
{
    switch (lKind) {
    case KIND_PLAIN: ShowBox(poParent, eIcon, sTitle, sText); return true;
    case KIND_RICH: ShowRichBox(poParent, eIcon, sTitle, sText); return true;
    default: return AskYesNo(poParent, eIcon, sTitle, sText);
    }
}

} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void interactiveBoxWaitsForItsAnswer_data() { AddBoxRows(); }
    void interactiveBoxWaitsForItsAnswer();
    void automaticBoxIsOneLine_data() { AddBoxRows(); }
    void automaticBoxIsOneLine();
    void errorLine_data();
    void errorLine();
    void errorLinesOfThreadsStayWhole();

private:
    // One row for each kind of box, with what the user answers and the line of an automatic run.
    static void AddBoxRows();
};

void TestMessageBox::cleanup()
{
    g_bAutoMode = false;
}

void TestMessageBox::AddBoxRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("reply");             // the user's button
    QTest::addColumn<bool>("answer");           // what the call returns when the user answers
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QByteArray>("automatic");  // the line of an automatic run

    QTest::newRow("plain box") << int(KIND_PLAIN) << int(QMessageBox::Ok) << true << true
                               << QByteArray("zelm_control: Driver Open: <b>No card</b> found.\nCheck it.\n");
    QTest::newRow("rich box") << int(KIND_RICH) << int(QMessageBox::Ok) << true << false
                              << QByteArray("zelm_control: Driver Open: <b>No card</b> found.\nCheck it.\n");
    QTest::newRow("question answered Yes")
        << int(KIND_QUESTION) << int(QMessageBox::Yes) << true << true
        << QByteArray("zelm_control: Driver Open: <b>No card</b> found.\nCheck it. (answered No)\n");
    QTest::newRow("question answered No")
        << int(KIND_QUESTION) << int(QMessageBox::No) << false << true
        << QByteArray("zelm_control: Driver Open: <b>No card</b> found.\nCheck it. (answered No)\n");
}

// The box is modal over the parent it is given, keeps icon, title and text,
// shows the text in the format asked for and returns the user's answer; the
// error output stays empty.
void TestMessageBox::interactiveBoxWaitsForItsAnswer()
{
    QFETCH(int, kind);
    QFETCH(int, reply);
    QFETCH(bool, answer);
    QFETCH(bool, plain);

    QWidget oParent;
    oParent.show();
    CUiAnswerer oUi;
    oUi.listReplies << CUiReply(static_cast<QMessageBox::StandardButton>(reply));
    QWidget* poSeenParent = nullptr;
    oUi.fnSeen = [&](const CSeenUi&) { poSeenParent = QApplication::activeModalWidget()->parentWidget(); };

    CStderrCapture oCapture;
    const bool bAnswer = Show(kind, &oParent, QMessageBox::Warning, QStringLiteral("Driver Open"),
                              QStringLiteral("<b>No card</b> found.\nCheck it."));
    QCOMPARE(oCapture.Stop(), QByteArray());

    QCOMPARE(oUi.Seen(&CSeenUi::IconTitleText),
             QStringList(QStringLiteral("warning|Driver Open|<b>No card</b> found.\nCheck it.")));
    QCOMPARE(oUi.listSeen.first().bPlainText, plain);
    QCOMPARE(poSeenParent, &oParent);
    QCOMPARE(bAnswer, answer);
}

// No box opens (a script would wait for ever): the call returns at once with
// No for a question, and the error output has the box's line, byte for byte.
void TestMessageBox::automaticBoxIsOneLine()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, automatic);

    g_bAutoMode = true;
    CUiAnswerer oUi;
    CStderrCapture oCapture;
    const bool bAnswer = Show(kind, nullptr, QMessageBox::Warning, QStringLiteral("Driver Open"),
                              QStringLiteral("<b>No card</b> found.\nCheck it."));
    QCOMPARE(oCapture.Stop(), automatic);
    QCOMPARE(bAnswer, kind != KIND_QUESTION);
    QCoreApplication::processEvents();
    QCOMPARE(oUi.Seen(), QStringList());
}

void TestMessageBox::errorLine_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text and number") << QByteArray("setup section \"%s\": %d entries dropped")
                                     << QByteArray("Remote Card # 03") << -7
                                     << QByteArray("zelm_control: setup section \"Remote Card # 03\": -7 entries dropped\n");
    QTest::newRow("empty text") << QByteArray("%s%d") << QByteArray() << 0 << QByteArray("zelm_control: 0\n");
    // Longer than any buffer a line might be put together in.
    const QByteArray sLong(70000, 'x');
    QTest::newRow("long text") << QByteArray("%s: %d") << sLong << 12
                               << QByteArray("zelm_control: ") + sLong + QByteArray(": 12\n");
}

void TestMessageBox::errorLine()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, text);
    QFETCH(int, number);
    QFETCH(QByteArray, expected);

    CStderrCapture oCapture;
    WriteErrorLine(format.constData(), text.constData(), number);
    QCOMPARE(oCapture.Stop(), expected);
}

// Lines written at the same time by several threads come out one after the
// other, none cut into another.
void TestMessageBox::errorLinesOfThreadsStayWhole()
{
    const int lThreads = 4;
    const int lLines = 200;
    CStderrCapture oCapture;
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < lThreads; ++t) {
        vecThreads.emplace_back([t]() {
            const QByteArray sFill(300, static_cast<char>('a' + t));
            for (int i = 0; i < lLines; ++i)
                WriteErrorLine("thread %d line %d %s", t, i, sFill.constData());
        });
    }
    for (std::thread& oThread : vecThreads)
        oThread.join();
    const QList<QByteArray> listLines = oCapture.Stop().split('\n');
    QCOMPARE(listLines.size(), lThreads * lLines + 1);
    QCOMPARE(listLines.last(), QByteArray());
    int alNext[lThreads] = {};
    for (int i = 0; i < lThreads * lLines; ++i) {
        const QByteArray& sLine = listLines.at(i);
        const int t = sLine.mid(int(strlen("zelm_control: thread ")), 1).toInt();
        QVERIFY2(t >= 0 && t < lThreads, sLine.left(40).constData());
        const QByteArray sExpected = "zelm_control: thread " + QByteArray::number(t) + " line "
                                     + QByteArray::number(alNext[t]) + ' ' + QByteArray(300, static_cast<char>('a' + t));
        QVERIFY2(sLine == sExpected, sLine.left(40).constData());
        ++alNext[t];
    }
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
