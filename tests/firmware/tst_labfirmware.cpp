// The firmware folders the build makes for the sample labs fit their cards:
// an update for the Lu6 digitizer, a current Ny3 digitizer, the generator's
// variants, and in the failure lab's folder a file whose name and header
// disagree.
#include <QtTest>
#include <QtWidgets>

#include <memory>

#include "binding/drvlib.h"
#include "firmware/dlgswitchfirmware.h"
#include "firmware/firmware_upgrade.h"
#include "uianswerer.h"

namespace {

// The tests append a lab's name straight to this path, so the trailing slash has to stay.
const QString g_sFolders = QStringLiteral(ZELM_SIMDRIVER_DIR "/firmware/");

// The record of a lab device as far as the firmware jobs read it.
CARDINFO LabRecord(int lDevice)
{
    CARDINFO st;
    st.pszDeviceName = "/dev/zelm" + QByteArray::number(lDevice);
    drv_handle h = DrvLib_hOpen(st.pszDeviceName.constData());
    DrvLib_dwGetParam_i32(h, REG_CARD_TYPE, &st.lCardType);
    // Besides the device name, these two registers are all the record gets; its other fields keep
    // the defaults of CARDINFO.
    DrvLib_dwGetParam_i32(h, REG_FW_MAIN_CONTROL_ACTIVE, &st.lFwMainControlActive);
    // The record goes back without an open handle. A test that needs one sets hDrv itself, as
    // labFolder does for the generator.
    DrvLib_vClose(h);
    return st;
}

// Reads the verdict of the status check, which the job writes as the last line of its log. The log
// widget is found by its object name, so renaming it in the job breaks this lookup.
QString LastLogLine(const CJob& rJob)
{
    return rJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"))->toPlainText().split(QLatin1Char('\n')).last();
}

} // namespace

class TestLabFirmware : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_poUi.reset(new CUiAnswerer); }
    // Each test loads its own lab, so the driver is unloaded after each one.
    void cleanup() { DrvLib_vUnload(); }
    void labFolder();
    void faultsFolder();

private:
    // The configuration path and the emptied state directory must be in place before the driver
    // loads; otherwise it could start with the previous lab or with leftovers of an earlier run.
    static bool Load(const char* pszLab)
    {
        qputenv("ZELM_SIM_CONFIG", QByteArray(ZELM_TEST_SOURCE_DIR "/simdriver/") + pszLab);
        QDir(QString::fromLocal8Bit(qgetenv("ZELM_SIM_STATE_DIR"))).removeRecursively();
        return DrvLib_dwLoad() == DRV_LOAD_OK;
    }
    std::unique_ptr<CUiAnswerer> m_poUi;
};

void TestLabFirmware::labFolder()
{
    QVERIFY(Load("lab.conf"));
    const QString sFolder = g_sFolders + "lab";
    CARDINFO stDigitizer = LabRecord(0);
    // Makes sure the lab file still has the expected card at this index before its firmware status
    // is judged.
    QCOMPARE(stDigitizer.lCardType, 0x074421);
    {
        CFwUpgrade oJob(&stDigitizer, sFolder);
        QCOMPARE(LastLogLine(oJob), QString("Press Start button to do the update ..."));
        const QString sLog = oJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"))->toPlainText();
        // Two components of this card have a newer file in the folder; the count fails if either
        // one is missed or a third is reported.
        QCOMPARE(sLog.count("-> Update available"), 2);
    }
    CARDINFO stNy3 = LabRecord(4);
    QCOMPARE(stNy3.lCardType, 0x093021);
    {
        CFwUpgrade oJob(&stNy3, sFolder);
        QCOMPARE(LastLogLine(oJob), QString("Firmware is up to date. No update needed."));
    }
    CARDINFO stGenerator = LabRecord(1);
    // The variant dialog works on the handle in the record. It is needed while the constructor
    // fills the table and is closed right after.
    stGenerator.hDrv = DrvLib_hOpen(stGenerator.pszDeviceName.constData());
    // A default QSettings object finds its storage through these two names, so they come before
    // FirmwarePath is written.
    QCoreApplication::setOrganizationName("Korvanex GmbH");
    QCoreApplication::setApplicationName("ZelMControl");
    QSettings().setValue("FirmwarePath", sFolder);
    CDlgSwitchFirmware oDlg(&stGenerator);
    DrvLib_vClose(stGenerator.hDrv);
    QTableWidget* po = oDlg.poTableWidget;
    QCOMPARE(po->rowCount(), 2);
    QCOMPARE(po->item(0, CDlgSwitchFirmware::COL_FILE)->text(), QString("Lu665xxCtrl_type1_ver026_cc01.kfw"));
    QCOMPARE(po->item(0, CDlgSwitchFirmware::COL_DESCRIPTION)->text(), QString("DDS firmware"));
    QVERIFY(po->cellWidget(0, CDlgSwitchFirmware::COL_BUTTON)->isEnabled());
    QCOMPARE(po->item(1, CDlgSwitchFirmware::COL_FILE)->text(), QString("Lu665xxCtrl_type1_ver026_cc03.kfw"));
    QCOMPARE(po->item(1, CDlgSwitchFirmware::COL_INFO)->text(), QString("currently used"));
    // None of the jobs and dialogs above may have brought up a message box.
    QCOMPARE(m_poUi->Take(), QStringList());
}

void TestLabFirmware::faultsFolder()
{
    QVERIFY(Load("lab_faults.conf"));
    CARDINFO stDigitizer = LabRecord(0);
    CFwUpgrade oJob(&stDigitizer, g_sFolders + "lab_faults");
    // The mismatch is reported while the job is constructed, so no click on Start is needed to see
    // it.
    const QStringList listSeen = m_poUi->Take();
    QCOMPARE(listSeen.size(), 1);
    QVERIFY2(listSeen.first().startsWith("Firmware Version Mismatch: "), qPrintable(listSeen.first()));
    QVERIFY(listSeen.first().contains("Firmware Version from file name: 28\nFirmware Version from header: 27"));
}

QTEST_MAIN(TestLabFirmware)
#include "tst_labfirmware.moc"
