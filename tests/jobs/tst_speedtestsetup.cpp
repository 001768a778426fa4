// The speed-test set-up: what it offers per card, the "Speedtest" section
// after Restore Defaults and after OK (golden files), the dialog's rules, and
// how an automatic run fills the records from the command line or refuses.
#include <QtTest>
#include <QtWidgets>

#include "devices/cardinfo.h"
#include "jobs/speedtestdialog.h"
#include "program/globals.h"
#include "setupfile/setupfile.h"
#include "uianswerer.h"

#include <sys/statvfs.h>

namespace {

// Stands before each body that WriteSetup() stores and before the expected text of a golden
// comparison, so both sides change together.
const char* const s_pszHeader =
    "zelm driver setup file - no manual modifications allowed!\n"
    "(c) Korvanex GmbH - written by the zelm driver and its tools, keep it as it is\n";

// Asks the program for the path, so the tests and the dialog work on the same file. Tests
// overwrite and delete what lies there.
QString SetupPath()
{
    return QString::fromStdString(SetupFilePath());
}

// Replaces the setup file (null: no file at all).
void WriteSetup(const QByteArray& oBody, bool bExists = true)
{
    QDir().mkpath(QFileInfo(SetupPath()).path());
    // Removes a file but not a folder. A test that puts a folder at this path must therefore take
    // it away itself before the next one writes.
    QFile::remove(SetupPath());
    if (!bExists)
        return;
    QFile oFile(SetupPath());
    // A failed check leaves just this helper; the calling test is marked as failed but runs on.
    QVERIFY(oFile.open(QIODevice::WriteOnly));
    // The file is closed, and so flushed, when oFile goes out of scope, before the caller opens a
    // dialog that reads it.
    oFile.write(QByteArray(s_pszHeader) + oBody);
}

// An absent file and one that cannot be opened both give an empty array.
QByteArray ReadSetup()
{
    QFile oFile(SetupPath());
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
}

// A missing fixture returns a text with its name, so the failed comparison says which file to look
// for.
QByteArray Fixture(const QString& sName)
{
    QFile oFile(QStringLiteral(ZELM_TEST_SOURCE_DIR "/tests/fixtures/speedtest/") + sName);
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray("missing fixture " + sName.toLatin1());
}

// Finds a widget at any depth by its object name, which makes these names part of what the tests
// rely on. The warning names the missing one before null goes back to the caller.
template <class T>
T* Child(QObject* po, const char* pszName)
{
    T* poChild = po->findChild<T*>(pszName);
    if (!poChild)
        qWarning("no child %s", pszName);
    return poChild;
}

// The folder's available space as the system reports it, -1 when it cannot.
int64_t StatvfsFree(const QString& sDir)
{
    struct statvfs st;
    if (statvfs(QFile::encodeName(sDir).constData(), &st) != 0)
        return -1;
    // f_bavail counts what an unprivileged user may still use, in units of f_frsize. Both are
    // widened first: 262144 blocks of 4096 bytes are 1 GiB, and larger disks pass 32 bits.
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

// Turns the records into one line that a test can compare at once, such as "std 32-8192 w | hd
// 8-64 file 4 wo @DIR@". Records with bRun off are left out, so nothing to run gives an empty
// text.
QString Describe(const SPEEDTESTPARAM& stStd, const SPEEDTESTPARAM& stFifo, const HDTESTPARAM& stHd,
                 const QString& sDir)
{
    QStringList list;
    for (const auto& it : {std::make_pair("std", &stStd), std::make_pair("fifo", &stFifo)}) {
        if (it.second->bRun)
            list << QString("%1 %2-%3 %4%5")
                        .arg(it.first)
                        .arg(it.second->lMinKB)
                        .arg(it.second->lMaxKB)
                        .arg(it.second->bWrite ? "w" : "")
                        .arg(it.second->bRead ? "r" : "");
    }
    // The temporary folder has a random name, so it is shown as @DIR@. It is filled in last
    // because a percent sign with a digit in a path would otherwise be taken for a placeholder by
    // a later arg().
    if (stHd.bRun)
        list << QString("hd %1-%2 file %3 %4 %5")
                    .arg(stHd.lMinKB)
                    .arg(stHd.lMaxKB)
                    .arg(stHd.lFileSizeMB)
                    .arg(stHd.bWriteOnly ? "wo" : "rw")
                    .arg(QString(stHd.sDir).replace(sDir, "@DIR@"));
    return list.join(" | ");
}

} // namespace

class TstSpeedTestSetup : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so the options that one
    // autoFill row puts into the globals do not reach the next.
    void cleanup() { ResetCommandLineGlobals(); }
    void offer_data();
    void offer();
    void freeSpace_data();
    void freeSpace();
    void restoreDefaultsCreatesKeys();
    void okWritesChangedDefaults();
    void unchangedOkWritesNothing();
    void cardTestsNotOffered();
    void missingFolder();
    void sizePairsStayInOrder();
    void standardModeChecksBothDirections();
    void fillCompleteDisk();
    void typedFolderKeepsFileSize();
    void longFolderNotKept();
    void failedDefaultsWriteWarns();
    void autoFill_data();
    void autoFill();

private:
    // One folder for the whole run: what a test creates in it, such as "sub", is still there for
    // the tests after it, and it goes away with the test object.
    QTemporaryDir m_oDir;
};

void TstSpeedTestSetup::offer_data()
{
    QTest::addColumn<int>("fncType");
    QTest::addColumn<int>("demo");
    QTest::addColumn<QString>("offer");   // card tests, FIFO write, FIFO read
    QTest::newRow("analog in") << 1 << 0 << "1 0 1";
    QTest::newRow("digital in") << 4 << 0 << "1 0 1";
    QTest::newRow("analog out") << 2 << 0 << "1 1 0";
    QTest::newRow("digital out") << 8 << 0 << "1 1 0";
    QTest::newRow("digital in/out") << 16 << 0 << "1 1 1";
    // A type without a known direction still gets the standard test, but no FIFO direction.
    QTest::newRow("unknown type") << 32 << 0 << "1 0 0";
    QTest::newRow("function type 0") << 0 << 0 << "0 0 0";
    // The FIFO flags follow the function type even for a demo card, so a caller has to look at the
    // card-test flag as well.
    QTest::newRow("demo card") << 16 << 3 << "0 1 1";
    // -1 is not a card type; the test turns it into a null card pointer.
    QTest::newRow("no card") << -1 << 0 << "0 0 0";
}

void TstSpeedTestSetup::offer()
{
    QFETCH(int, fncType);
    QFETCH(int, demo);
    QFETCH(QString, offer);
    CARDINFO stCard;
    stCard.lFncType = fncType;
    stCard.lDemoCard = demo;
    const SPEEDTESTOFFER st = SpeedTestOffer(fncType < 0 ? nullptr : &stCard);
    // The three flags are compared as one text, so a failure shows them together.
    QCOMPARE(QString("%1 %2 %3").arg(int(st.bCardTests)).arg(int(st.bFifoWrite)).arg(int(st.bFifoRead)), offer);
}

void TstSpeedTestSetup::freeSpace_data()
{
    QTest::addColumn<bool>("hideMountTable");
    QTest::newRow("mount table") << false;
    QTest::newRow("no mount table") << true;   // as in a chroot or a container without /proc
}

// The space of the folder itself, whether or not the mount table lists its
// file system.
void TstSpeedTestSetup::freeSpace()
{
    QFETCH(bool, hideMountTable);
    if (hideMountTable) {
        // The first row again, in a mount namespace of its own whose mount
        // table lists /proc only (as a chroot's table lacks its root).
        QProcess oChild;
        oChild.setProcessChannelMode(QProcess::MergedChannels);
        // unshare -r makes the user root in a namespace of its own, which allows the mounts
        // without real rights. The shell covers /proc, writes a one-line table and exits with 77
        // if that fails or /etc/mtab reads otherwise. The last two arguments become $0 and $1:
        // this program and the row to run. That row does not hide the table, so the child starts
        // no further child.
        oChild.start("unshare", {"-r", "-m", "sh", "-c",
                                 "L='none /proc tmpfs rw 0 0'; mount -t tmpfs none /proc 2>/dev/null && "
                                 "echo \"$L\" >/proc/mounts && [ \"$(cat /etc/mtab)\" = \"$L\" ] || exit 77; "
                                 "exec \"$0\" \"$1\"",
                                 QCoreApplication::applicationFilePath(), "freeSpace:mount table"});
        if (!oChild.waitForStarted())
            QSKIP("no unshare here");
        QVERIFY(oChild.waitForFinished(120000));
        const QByteArray baOutput = oChild.readAll();
        // 77 comes from the script; a failure with text from unshare itself means that namespaces
        // are refused here. Merged channels bring that text into baOutput. Neither says anything
        // about the tested function, hence the skip.
        if (oChild.exitCode() == 77 || (oChild.exitCode() != 0 && baOutput.startsWith("unshare:")))
            QSKIP("the mount table cannot be hidden here");
        if (baOutput.contains("Sanitizer has encountered a fatal error"))
            QSKIP("the sanitizer's run time needs the /proc that this row hides");
        // exec replaced the shell, so the exit code is that of the inner test run: 0 when its row
        // passed.
        QVERIFY2(oChild.exitStatus() == QProcess::NormalExit && oChild.exitCode() == 0, baOutput.constData());
        return;
    }
    // Measured on both sides of the call, so the result is held against a range. With 50 GiB
    // before and 49 GiB after, anything between 48 and 51 GiB passes.
    const int64_t llBefore = StatvfsFree(m_oDir.path());
    const int64_t llFree = SpeedTestFreeBytes(m_oDir.path());
    const int64_t llAfter = StatvfsFree(m_oDir.path());
    QVERIFY(llBefore > 0);
    // Other tests write meanwhile: the free space may move a little.
    QVERIFY2(llFree > std::min(llBefore, llAfter) - (int64_t(1) << 30) &&
                 llFree < std::max(llBefore, llAfter) + (int64_t(1) << 30),
             qPrintable(QString("%1 between %2 and %3").arg(llFree).arg(llBefore).arg(llAfter)));
    // An unknown amount is -1 and so differs from a full disk with 0 bytes free.
    QCOMPARE(SpeedTestFreeBytes(m_oDir.path() + "/no/such/folder"), int64_t(-1));
    QCOMPARE(SpeedTestFreeBytes(QString()), int64_t(-1));
}

// A missing section gets every key with its default, in order; the dialog then
// shows those values.
void TstSpeedTestSetup::restoreDefaultsCreatesKeys()
{
    // Leaves a file with the header alone, so the section has to be created.
    WriteSetup("");
    SPEEDTESTPARAM stStd, stFifo;
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    // The first three flags are what SpeedTestOffer() yields: card tests, FIFO write, FIFO read.
    // The last one makes the dialog take its values from the setup file instead of the records.
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, false, true, true);
    // No button was pressed yet: the constructor alone has written the missing keys. The system's
    // temporary folder is masked, as it differs between machines.
    QCOMPARE(QString::fromLatin1(ReadSetup()).replace(QDir::tempPath(), "@TMP@"),
             QString::fromLatin1(Fixture("restored.conf")));
    QVERIFY(Child<QGroupBox>(&oDialog, "poStandardGroupBox")->isChecked());
    QCOMPARE(Child<QComboBox>(&oDialog, "poStandardMax")->currentText(), QString("4096 K"));
    QCOMPARE(Child<QComboBox>(&oDialog, "poFifoMin")->currentText(), QString("4 K"));
    QCOMPARE(Child<QLineEdit>(&oDialog, "poTargetDir")->text(), QDir::tempPath());
    QVERIFY(stFifo.bRead && !stFifo.bWrite);   // the card's directions, not "FifoRead"
}

// A change and "Set as default" store 14 keys; "FifoRead" keeps its value.
void TstSpeedTestSetup::okWritesChangedDefaults()
{
    WriteSetup(Fixture("stored_body.conf").replace("@DIR@", m_oDir.path().toLatin1()));
    SPEEDTESTPARAM stStd, stFifo;
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, true);
    Child<QComboBox>(&oDialog, "poStandardMax")->setCurrentText("8192 K");
    // Space toggles the group's check box the way a user does it, so the dialog's own reaction to
    // the change runs too.
    QTest::keyClick(Child<QGroupBox>(&oDialog, "poFifoGroupBox"), Qt::Key_Space);   // FIFO off
    Child<QCheckBox>(&oDialog, "poCheckBoxSetAsDefault")->setChecked(true);
    Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(oDialog.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromLatin1(ReadSetup()).replace(m_oDir.path(), "@DIR@"),
             QString::fromLatin1(QByteArray(s_pszHeader) + Fixture("stored_after_ok.conf")));
    // The FIFO record is missing because its group was switched off; the standard range keeps its
    // stored minimum of 32 and takes the new maximum.
    QCOMPARE(Describe(stStd, stFifo, stHd, m_oDir.path()), QString("std 32-8192 w | hd 8-64 file 4 wo @DIR@"));
}

// Without a change nothing is written, even with "Set as default"; a stored
// size that no list shows selects the default's item.
void TstSpeedTestSetup::unchangedOkWritesNothing()
{
    // 5000 is not in the list of block sizes. The list then shows 16 K although the user chose
    // nothing, and that difference must not count as a change.
    WriteSetup(Fixture("stored_body.conf").replace("@DIR@", m_oDir.path().toLatin1()).replace("StandardMin = 32",
                                                                                          "StandardMin = 5000"));
    const QByteArray oBefore = ReadSetup();
    SPEEDTESTPARAM stStd, stFifo;
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, true);
    QCOMPARE(Child<QComboBox>(&oDialog, "poStandardMin")->currentText(), QString("16 K"));
    Child<QCheckBox>(&oDialog, "poCheckBoxSetAsDefault")->setChecked(true);
    Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(oDialog.result(), int(QDialog::Accepted));
    QCOMPARE(ReadSetup(), oBefore);
    // The record gets the size that was shown, not the stored 5000.
    QCOMPARE(stStd.lMinKB, 16);
}

// A demo card or function type 0: only the hard disk can be chosen, whatever
// the records say.
void TstSpeedTestSetup::cardTestsNotOffered()
{
    // Both card tests are marked to run on purpose; the dialog has to switch them off itself.
    SPEEDTESTPARAM stStd{true, 16, 64, true, true}, stFifo{true, 4, 64, true, true};
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    stHd.bRun = true;
    stHd.lMinKB = 4;
    stHd.lMaxKB = 16;
    stHd.sDir = m_oDir.path();
    stHd.lFileSizeMB = 4;
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, false, false, false, false);
    for (const char* pszGroup : {"poStandardGroupBox", "poFifoGroupBox"}) {
        QVERIFY(!Child<QGroupBox>(&oDialog, pszGroup)->isEnabled());
        QVERIFY(!Child<QGroupBox>(&oDialog, pszGroup)->isChecked());
    }
    QVERIFY(Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(oDialog.result(), int(QDialog::Accepted));
    // After OK the two card records no longer run, although they did before; the disk values pass
    // through unchanged.
    QCOMPARE(Describe(stStd, stFifo, stHd, m_oDir.path()), QString("hd 4-16 file 4 rw @DIR@"));
}

void TstSpeedTestSetup::missingFolder()
{
    SPEEDTESTPARAM stStd{false, 16, 64, true, true}, stFifo{false, 4, 64, true, true};
    // In order: run, write only, smallest and largest block in K, file size in MB, folder.
    HDTESTPARAM stHd{true, false, 4, 16, 4, m_oDir.path() + "/no/such/folder"};
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, false);
    QComboBox* poFileSize = Child<QComboBox>(&oDialog, "poHdTestFileSize");
    // Without a folder there is no free space to measure, so no fixed file size fits and the last
    // entry alone is left. OK stays blocked, since even one block of the largest size has no room.
    QCOMPARE(poFileSize->count(), 1);
    QCOMPARE(poFileSize->itemText(0), QString("Fill complete disk"));
    QCOMPARE(Child<QLabel>(&oDialog, "poLabelErrorText")->text(),
             QString("Not enough space left on device for selected maximum block size."));
    QVERIFY(!Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->isEnabled());

    // The list follows the folder as it is typed.
    Child<QLineEdit>(&oDialog, "poTargetDir")->setText(m_oDir.path());
    QVERIFY(poFileSize->count() > 1);
    QCOMPARE(poFileSize->itemText(0), QString("4 MB"));
    QCOMPARE(Child<QLabel>(&oDialog, "poLabelErrorText")->text(), QString());
    QVERIFY(Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->isEnabled());
}

void TstSpeedTestSetup::sizePairsStayInOrder()
{
    SPEEDTESTPARAM stStd{true, 16, 16, true, true}, stFifo{true, 4, 64, true, true};
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, false);
    QComboBox* poMin = Child<QComboBox>(&oDialog, "poStandardMin");
    QComboBox* poMax = Child<QComboBox>(&oDialog, "poStandardMax");
    // The range starts as 16 to 16; a minimum of 64 above the maximum pulls the maximum up.
    poMin->setCurrentText("64 K");
    QCOMPARE(poMax->currentText(), QString("64 K"));
    poMin->setCurrentText("256 K");
    // The other way round: the maximum had followed to 256, and lowering it to 32 takes the
    // minimum down with it.
    poMax->setCurrentText("32 K");
    QCOMPARE(poMin->currentText(), QString("32 K"));
    QComboBox* poFifoMax = Child<QComboBox>(&oDialog, "poFifoMax");
    // 4 to 8 is still in order, so the minimum must stay. The next change to 16 crosses the
    // maximum and moves it.
    poFifoMax->setCurrentText("8 K");
    QCOMPARE(Child<QComboBox>(&oDialog, "poFifoMin")->currentText(), QString("4 K"));
    Child<QComboBox>(&oDialog, "poFifoMin")->setCurrentText("16 K");
    QCOMPARE(poFifoMax->currentText(), QString("16 K"));
}

void TstSpeedTestSetup::standardModeChecksBothDirections()
{
    SPEEDTESTPARAM stStd{false, 16, 64, false, true}, stFifo{false, 4, 64, true, true};
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, false);
    QLabel* poError = Child<QLabel>(&oDialog, "poLabelErrorText");
    // With no test running at the start the dialog complains at once, before any input.
    QCOMPARE(poError->text(), QString("Please select at least one test mode."));
    QGroupBox* poGroup = Child<QGroupBox>(&oDialog, "poStandardGroupBox");
    // Switching the mode on checks both directions although the record had one of them off.
    QTest::keyClick(poGroup, Qt::Key_Space);
    QVERIFY(poGroup->isChecked());
    QVERIFY(Child<QCheckBox>(&oDialog, "poStandardWrite")->isChecked());
    QVERIFY(Child<QCheckBox>(&oDialog, "poStandardRead")->isChecked());
    QCOMPARE(poError->text(), QString());
    Child<QCheckBox>(&oDialog, "poStandardWrite")->setChecked(false);
    Child<QCheckBox>(&oDialog, "poStandardRead")->setChecked(false);
    // With the mode on but no direction left, the message names the mode instead of asking for a
    // test again.
    QCOMPARE(poError->text(), QString("Please select at least one transfer direction for Standard Mode."));
    QVERIFY(!Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->isEnabled());
}

// "Fill complete disk" stores the free space of the moment in MiB.
void TstSpeedTestSetup::fillCompleteDisk()
{
    SPEEDTESTPARAM stStd{false, 16, 64, true, true}, stFifo{false, 4, 64, true, true};
    HDTESTPARAM stHd{true, false, 4, 16, 3, m_oDir.path()};   // 3 MB: no item, so the last one
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, false);
    QComboBox* poFileSize = Child<QComboBox>(&oDialog, "poHdTestFileSize");
    // "Fill complete disk" stands last in the list, so a size without an item ends up there.
    QCOMPARE(poFileSize->currentIndex(), poFileSize->count() - 1);
    Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(oDialog.result(), int(QDialog::Accepted));
    // Other tests write meanwhile: the free space may move a little.
    const int64_t llFreeMB = StatvfsFree(m_oDir.path()) >> 20;
    QVERIFY2(qAbs(stHd.lFileSizeMB - llFreeMB) < 1024, qPrintable(QString::number(stHd.lFileSizeMB)));
}

// While a folder is typed its prefixes name no folder and offer only "Fill
// complete disk"; the size chosen before comes back with the whole name.
void TstSpeedTestSetup::typedFolderKeepsFileSize()
{
    SPEEDTESTPARAM stStd{false, 16, 64, true, true}, stFifo{false, 4, 64, true, true};
    HDTESTPARAM stHd{true, false, 4, 16, 8, m_oDir.path()};
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, false);
    QComboBox* poFileSize = Child<QComboBox>(&oDialog, "poHdTestFileSize");
    QLineEdit* poDir = Child<QLineEdit>(&oDialog, "poTargetDir");
    const QString sTyped = m_oDir.path() + "/sub";
    QVERIFY(QDir().mkpath(sTyped));
    // The last choice is in the loop because it is also what each half-typed name falls back to:
    // chosen by the user, it must remain and not give way to a fixed size.
    for (const QString& sChoice : {QString("8 MB"), QString("16 MB"), QString("Fill complete disk")}) {
        poFileSize->setCurrentText(sChoice);
        QCOMPARE(poFileSize->currentText(), sChoice);
        poDir->clear();
        // Types key by key, so the list is rebuilt for each prefix; setText() would give one
        // change and miss the case.
        QTest::keyClicks(poDir, sTyped);
        QCOMPARE(poDir->text(), sTyped);
        QCOMPARE(poFileSize->currentText(), sChoice);
    }
    // A choice made after the typing replaces the remembered one, and the record takes the typed
    // folder.
    poFileSize->setCurrentText("4 MB");
    Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(oDialog.result(), int(QDialog::Accepted));
    QCOMPARE(Describe(stStd, stFifo, stHd, m_oDir.path()), QString("hd 4-16 file 4 rw @DIR@/sub"));
}

// A folder that would come back cut is not stored; the other keys are, and a
// warning says so.
void TstSpeedTestSetup::longFolderNotKept()
{
    WriteSetup("");
    // 80 characters for the last part alone exceed the 78 that a stored folder may have, however
    // short the temporary path is.
    const QString sLong = m_oDir.path() + "/" + QString(80, 'd');
    QVERIFY(QDir().mkpath(sLong));
    SPEEDTESTPARAM stStd{true, 16, 64, true, true}, stFifo{false, 4, 64, true, true};
    HDTESTPARAM stHd{true, false, 4, 16, 4, sLong};
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, false);
    // Has to exist before the click, because the warning appears while the click is still being
    // handled.
    CUiAnswerer oAnswerer;
    // A change is needed, since an unchanged dialog stores nothing; switching the read pass off is
    // what gives HdWriteOnly = 1.
    Child<QCheckBox>(&oDialog, "poHdRead")->setChecked(false);
    Child<QCheckBox>(&oDialog, "poCheckBoxSetAsDefault")->setChecked(true);
    Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->click();
    // The dialog closes with OK all the same: the folder exists and can be used for this run, it
    // is just not kept.
    QCOMPARE(oDialog.result(), int(QDialog::Accepted));
    QCOMPARE(oAnswerer.Seen(&CSeenUi::IconTitleText).size(), 1);
    QVERIFY(oAnswerer.Seen(&CSeenUi::IconTitleText).first().startsWith(
        "warning|Speed Test Setup|The folder cannot be kept as default"));
    const QByteArray oFile = ReadSetup();
    QVERIFY(!oFile.contains("HdDir"));
    QVERIFY(oFile.contains("HdWriteOnly = 1\nHdRun = 1\n"));
}

void TstSpeedTestSetup::failedDefaultsWriteWarns()
{
    WriteSetup("", false);
    // Opening a folder for writing fails for root too, unlike a file whose mode forbids it.
    QVERIFY(QDir().mkpath(SetupPath()));   // a folder where the file should be
    SPEEDTESTPARAM stStd{true, 16, 64, true, true}, stFifo{false, 4, 64, true, true};
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    CSpeedTestDialog oDialog(&stStd, &stFifo, &stHd, true, true, true, false);
    CUiAnswerer oAnswerer;
    Child<QCheckBox>(&oDialog, "poStandardRead")->setChecked(false);
    Child<QCheckBox>(&oDialog, "poCheckBoxSetAsDefault")->setChecked(true);
    Child<QDialogButtonBox>(&oDialog, "poButtonBox")->button(QDialogButtonBox::Ok)->click();
    // Removed before the checks, because a failed one returns from here and the folder would then
    // block the setup file for the later tests.
    QDir(SetupPath()).removeRecursively();
    QCOMPARE(oDialog.result(), int(QDialog::Accepted));
    QCOMPARE(oAnswerer.Seen(&CSeenUi::IconTitleText),
             QStringList{"warning|Speed Test Setup|The settings could not be stored as default in the driver setup "
                         "file."});
    // A failed store does not cost the user the run: the records still hold the choice, here the
    // write direction alone.
    QCOMPARE(Describe(stStd, stFifo, stHd, m_oDir.path()), QString("std 16-64 w"));
}

void TstSpeedTestSetup::autoFill_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("section");   // body of [Speedtest]; "unreadable": the file cannot be read
    QTest::addColumn<QString>("expected");     // records that run, or "refused: <part of the reason>"

    // A complete set that passes. The rows below append a key a second time to spoil one value,
    // and the test lets the later one win.
    const QByteArray oHd = "HdTestfilesize = 4\nHdMax = 64\nHdMin = 8\nHdDir = @DIR@\nHdWriteOnly = 1\n";
    // clang-format off
    QTest::newRow("stored standard range")  << QStringList{"-tsp", "-dr", "-dw"} << QByteArray() << "std 16-4096 wr";
    // The size option sets both ends of the range, so one size is run.
    QTest::newRow("size option, FIFO read") << QStringList{"-tsf", "-dr", "-s:64"} << QByteArray() << "fifo 64-64 r";
    QTest::newRow("stored FIFO range")      << QStringList{"-tsf", "-dw"} << QByteArray("FifoMin = 8\nFifoMax = 128\n") << "fifo 8-128 w";
    QTest::newRow("-s:0")                   << QStringList{"-tsp", "-dw", "-s:0"} << QByteArray() << "refused: block size of 0 K";
    QTest::newRow("-s:-5")                  << QStringList{"-tsp", "-dw", "-s:-5"} << QByteArray() << "refused: block size of -5 K";
    // 524288 K is twice the limit for the card tests, yet still allowed as a disk block.
    QTest::newRow("-s:524288")              << QStringList{"-tsf", "-dr", "-s:524288"} << QByteArray() << "refused: above 262144 K";
    QTest::newRow("-s:4194304")             << QStringList{"-tsp", "-dr", "-s:4194304"} << QByteArray() << "refused: above 262144 K";
    QTest::newRow("no direction")           << QStringList{"-tsp"} << QByteArray() << "refused: no transfer direction";
    // A text that is no number reads as 0 and is refused like a size of 0.
    QTest::newRow("stored size as text")    << QStringList{"-tsp", "-dr"} << QByteArray("StandardMin = many\n") << "refused: block size of 0 K";
    QTest::newRow("stored range reversed")  << QStringList{"-tsf", "-dr"} << QByteArray("FifoMin = 256\nFifoMax = 64\n") << "refused: below the smallest";
    // The option concerns the card tests; the same -s:0 refuses a standard test above.
    QTest::newRow("disk test ignores -s:0") << QStringList{"-tsh", "-s:0"} << oHd << "hd 8-64 file 4 wo @DIR@";
    QTest::newRow("disk block too large")   << QStringList{"-tsh"} << (oHd + "HdMax = 1048576\n") << "refused: above 524288 K";
    QTest::newRow("disk file size 0")       << QStringList{"-tsh"} << (oHd + "HdTestfilesize = 0\n") << "refused: test file of 0 MB";
    QTest::newRow("no folder")              << QStringList{"-tsh"} << (oHd + "HdDir = \n") << "refused: no folder";
    QTest::newRow("folder missing")         << QStringList{"-tsh"} << (oHd + "HdDir = @DIR@/gone\n") << "refused: is no folder";
    QTest::newRow("relative folder")        << QStringList{"-tsh"} << (oHd + "HdDir = tmp\n") << "refused: is no folder";
    QTest::newRow("folder cut")             << QStringList{"-tsh"} << (oHd + "HdDir = @DIR@/" + QByteArray(80, 'x') + "\n") << "refused: longer than 78";
    // The largest 32-bit number, in MB: about 2 PiB, so the comparison with the free space needs
    // 64 bits.
    QTest::newRow("no room for the file")   << QStringList{"-tsh"} << (oHd + "HdTestfilesize = 2147483647\n") << "refused: not enough space";
    QTest::newRow("unreadable section")     << QStringList{"-tsp", "-dr", "-s:64"} << QByteArray("unreadable") << "refused: cannot be read";
    // clang-format on
}

void TstSpeedTestSetup::autoFill()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, section);
    QFETCH(QString, expected);

    if (section == "unreadable") {
        WriteSetup("", false);
        // A folder is there but cannot be read as a file, which is a different case from having no
        // file at all.
        QVERIFY(QDir().mkpath(SetupPath()));   // a folder where the file should be
    } else {
        // A key given again replaces the earlier value in its place.
        QList<QByteArray> listKeys;
        // The list keeps the order of first appearance, the map the latest line. "HdMax = 64",
        // then "HdMin = 8", then "HdMax = 1048576" gives HdMax = 1048576 followed by HdMin = 8,
        // each key once.
        QMap<QByteArray, QByteArray> mapLines;
        for (const QByteArray& oLine : QByteArray(section).replace("@DIR@", m_oDir.path().toLatin1()).split('\n')) {
            const QByteArray oKey = oLine.left(oLine.indexOf(" ="));
            if (oLine.isEmpty())
                continue;
            // Must be asked before the map is filled, or no key would ever reach the list.
            if (!mapLines.contains(oKey))
                listKeys << oKey;
            mapLines[oKey] = oLine;
        }
        QByteArray oBody = "[Speedtest]\n";
        for (const QByteArray& oKey : listKeys)
            oBody += mapLines[oKey] + "\n";
        WriteSetup(oBody);
    }
    // The first argument is the program's name, as in main(); the options follow it.
    QList<QByteArray> listArgs{"zelm_control"};
    for (const QString& s : args)
        listArgs << s.toLatin1();
    QVector<char*> vecArgv;
    // The pointers lead into the byte arrays of listArgs, which must therefore stay alive and
    // unchanged until the parsing is done. The reference is not const, so data() gives writable
    // text as argv has it.
    for (QByteArray& o : listArgs)
        vecArgv << o.data();
    // argv ends with a null pointer that argc does not count, hence the size minus 1 in the call.
    vecArgv << nullptr;
    QVERIFY(ParseCommandLine(vecArgv.size() - 1, vecArgv.data()));

    SPEEDTESTPARAM stStd, stFifo;
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    // Takes the same way as the program: options from the globals, missing values from the setup
    // file. An empty text means that the records are filled, anything else is the reason for the
    // refusal.
    const QString sRefusal = FillAutoSpeedTest(AutoSpeedTestOptionsFromGlobals(), &stStd, &stFifo, &stHd);
    // Before the checks, so that a failing row does not leave the folder to the next one.
    if (section == "unreadable")
        QDir(SetupPath()).removeRecursively();
    if (expected.startsWith("refused: ")) {
        // "refused: " has 9 characters; the rest needs to be just a part of the reason, so rows
        // can pick the telling words.
        QVERIFY2(sRefusal.contains(expected.mid(9)), qPrintable(sRefusal));
    } else {
        QCOMPARE(sRefusal, QString());
        QCOMPARE(Describe(stStd, stFifo, stHd, m_oDir.path()), expected);
    }
}

// The dialogs need a full widget application, which this macro creates before the tests run.
QTEST_MAIN(TstSpeedTestSetup)
#include "tst_speedtestsetup.moc"
