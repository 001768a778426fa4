/*
 * Lets the user choose which of three speed tests run and with which sizes, and writes the choice
 * into the caller's parameter records. Data goes from the records, optionally loaded from the
 * driver setup file first, into the widgets, and back into the records when OK is pressed. Between
 * those points the signals keep each FROM/TO pair ordered, rebuild the file-size list for the
 * current folder and enable OK only for a runnable selection. The constructor's order matters:
 * lists are filled, then values selected, then signals connected.
 */
#include "jobs/speedtestdialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

const char* const s_pszTitle = "Speed Test Setup";
const int64_t s_llMiB = int64_t(1) << 20;

// Powers of two from lFirstKB to lLastKB, each as "<KiB> K".
void FillSizeList(QComboBox* poList, int32_t lFirstKB, int32_t lLastKB)
{
    poList->clear();
    // The 64-bit counter lets the last doubling pass lLastKB without overflow. From 16 to 64 the
    // list gets 16, 32 and 64.
    for (int64_t ll = lFirstKB; ll <= lLastKB; ll *= 2)
        poList->addItem(QString::number(ll) + " K");
}

// Selects the item that shows lKB, else the one of the table default.
void SelectSize(QComboBox* poList, int32_t lKB, int32_t lDefaultKB)
{
    // The search text must match the format FillSizeList writes. A stored value that is no list
    // entry, such as 100, falls back to the default. If that is absent too, the index is -1 and
    // the list shows nothing.
    int lIndex = poList->findText(QString::number(lKB) + " K");
    if (lIndex < 0)
        lIndex = poList->findText(QString::number(lDefaultKB) + " K");
    poList->setCurrentIndex(lIndex);
}

void Critical(QWidget* poParent, const char* pszText)
{
    QMessageBox::critical(poParent, s_pszTitle, pszText, QMessageBox::Ok);
}

} // namespace

CSpeedTestDialog::CSpeedTestDialog(SPEEDTESTPARAM* pstStdParam, SPEEDTESTPARAM* pstFifoParam,
                                   HDTESTPARAM* pstHdParam, bool bCardTests, bool bFifoWrite, bool bFifoRead,
                                   bool bLoadDefaults, QWidget* poParent, Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags),
      m_pstStdParam(pstStdParam),
      m_pstFifoParam(pstFifoParam),
      m_pstHdParam(pstHdParam),
      m_bFifoWrite(bFifoWrite),
      m_bFifoRead(bFifoRead),
      m_bCardTests(bCardTests)
{
    setupUi(this);
    // Both lists of a pair start at the same size, because AdjustMinMax compares positions instead
    // of sizes. They must be filled before UpdateControls, which finds its entries by text.
    FillSizeList(poStandardMin, 16, SPEEDTEST_CARD_MAX_KB);
    FillSizeList(poStandardMax, 16, SPEEDTEST_CARD_MAX_KB);
    FillSizeList(poFifoMin, 4, SPEEDTEST_CARD_MAX_KB);
    FillSizeList(poFifoMax, 4, SPEEDTEST_CARD_MAX_KB);
    FillSizeList(poHdMin, 4, SPEEDTEST_HD_MAX_KB);
    FillSizeList(poHdMax, 4, SPEEDTEST_HD_MAX_KB);

    if (bLoadDefaults)
        slRestoreDefaults();
    else
        UpdateControls();

    // Connected only now, so that the initial filling is no change.
    connect(poButtonBox, &QDialogButtonBox::clicked, this, &CSpeedTestDialog::slButtonClicked);
    connect(poStandardGroupBox, &QGroupBox::clicked, this, &CSpeedTestDialog::slActStandard);
    connect(poFifoGroupBox, &QGroupBox::clicked, this, &CSpeedTestDialog::slActFifo);
    connect(poHDGroupBox, &QGroupBox::clicked, this, &CSpeedTestDialog::slActHd);
    for (QGroupBox* poGroup : {poStandardGroupBox, poFifoGroupBox, poHDGroupBox}) {
        connect(poGroup, &QGroupBox::clicked, this, &CSpeedTestDialog::slUpdateButtonState);
        connect(poGroup, &QGroupBox::clicked, this, &CSpeedTestDialog::slChanged);
    }
    connect(poTargetDirButton, &QPushButton::clicked, this, &CSpeedTestDialog::slStartDirDialog);
    // poHdRead has no such connection, since a hard-disk test that only writes is a valid choice.
    for (QCheckBox* poBox : {poStandardWrite, poStandardRead})
        connect(poBox, &QCheckBox::stateChanged, this, &CSpeedTestDialog::slUpdateButtonState);
    // Picks the int form of the signal, so that its address stays unambiguous where the class
    // overloads it.
    const auto pfnIndexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(poStandardMin, pfnIndexChanged, this, &CSpeedTestDialog::slAdjustStdMinMax);
    connect(poStandardMax, pfnIndexChanged, this, &CSpeedTestDialog::slAdjustStdMinMax);
    connect(poFifoMin, pfnIndexChanged, this, &CSpeedTestDialog::slAdjustFifoMinMax);
    connect(poFifoMax, pfnIndexChanged, this, &CSpeedTestDialog::slAdjustFifoMinMax);
    connect(poHdMin, pfnIndexChanged, this, &CSpeedTestDialog::slAdjustHdMinMax);
    connect(poHdMax, pfnIndexChanged, this, &CSpeedTestDialog::slAdjustHdMinMax);
    for (QComboBox* poList : {poStandardMin, poStandardMax, poFifoMin, poFifoMax, poHdMin, poHdMax, poHdTestFileSize})
        connect(poList, pfnIndexChanged, this, &CSpeedTestDialog::slChanged);
    connect(poTargetDir, &QLineEdit::textChanged, this, &CSpeedTestDialog::slChanged);
    for (QCheckBox* poBox : {poStandardWrite, poStandardRead, poHdRead})
        connect(poBox, &QCheckBox::stateChanged, this, &CSpeedTestDialog::slChanged);
    // poHdMin needs no connection here: raising it above poHdMax moves poHdMax too, and that
    // change triggers the check.
    connect(poHdTestFileSize, pfnIndexChanged, this, &CSpeedTestDialog::slUpdateButtonState);
    connect(poHdMax, pfnIndexChanged, this, &CSpeedTestDialog::slUpdateButtonState);
    connect(poTargetDir, &QLineEdit::textChanged, this, &CSpeedTestDialog::slUpdateButtonState);
    connect(poTargetDir, &QLineEdit::textChanged, this, &CSpeedTestDialog::slTargetDirChanged);
    // Records only a size the user picks. Clearing and refilling the list also emits this signal,
    // and the flag and the index test keep those steps from replacing the choice.
    connect(poHdTestFileSize, pfnIndexChanged, this, [this] {
        if (!m_bRebuildingFileSizes && poHdTestFileSize->currentIndex() >= 0)
            m_llChosenFileSize = poHdTestFileSize->currentData().toLongLong();
    });
}

CSpeedTestDialog::~CSpeedTestDialog() = default;

int32_t CSpeedTestDialog::SizeOfItemText(const QString& sText)
{
    // Takes the number before the first space and ignores the unit. It therefore suits only the
    // KiB lists; the file-size list mixes MB, GB and TB and is read through its item data.
    return static_cast<int32_t>(sText.section(' ', 0, 0).toUInt());
}

// The list the user moved wins and the other follows. With 16 K as first entry, moving FROM from
// 64 K (index 2) to 1024 K (index 6) while TO shows 256 K (index 4) sets TO to index 6. That
// change calls the handler again, but the indexes are now equal, so it stops there.
void CSpeedTestDialog::AdjustMinMax(QComboBox* poSender, QComboBox* poFrom, QComboBox* poTo)
{
    if (poSender == poFrom && poTo->currentIndex() < poFrom->currentIndex())
        poTo->setCurrentIndex(poFrom->currentIndex());
    else if (poSender == poTo && poTo->currentIndex() < poFrom->currentIndex())
        poFrom->setCurrentIndex(poTo->currentIndex());
}

// Ticks or clears both directions together with the group, so switching the mode on starts with a
// valid selection. UpdateControls must therefore set the recorded directions after this call.
void CSpeedTestDialog::slActStandard(bool bOn)
{
    for (QCheckBox* poBox : {poStandardWrite, poStandardRead}) {
        poBox->setChecked(bOn);
        poBox->setEnabled(bOn);
    }
    poStandardMin->setEnabled(bOn);
    poStandardMax->setEnabled(bOn);
}

void CSpeedTestDialog::slActFifo(bool bOn)
{
    poFifoMin->setEnabled(bOn);
    poFifoMax->setEnabled(bOn);
}

void CSpeedTestDialog::slActHd(bool bOn)
{
    for (QWidget* po : std::initializer_list<QWidget*>{poHdRead, poTargetDir, poTargetDirButton, poHdMin, poHdMax,
                                                       poHdTestFileSize})
        po->setEnabled(bOn);
}

// Rebuilds the sizes from the free space of the folder typed so far. With 100 MiB free the list
// offers 4, 8, 16, 32 and 64 MB plus the fill entry. A folder that cannot be queried gives -1, so
// only the fill entry remains.
void CSpeedTestDialog::slTargetDirChanged()
{
    m_bRebuildingFileSizes = true;
    poHdTestFileSize->clear();
    const int64_t llFree = SpeedTestFreeBytes(poTargetDir->text());
    for (int64_t ll = 4 * s_llMiB; ll < llFree; ll *= 2) {
        QString sText;
        if (ll < (int64_t(1) << 30))
            sText = QString::number(ll >> 20) + " MB";
        else if (ll >= (int64_t(1) << 40))
            sText = QString::number(ll >> 40) + " TB";
        else
            sText = QString::number(ll >> 30) + " GB";
        // The byte count travels as item data, which later lookups and comparisons use instead of
        // the text.
        poHdTestFileSize->addItem(sText, QVariant::fromValue<qlonglong>(ll));
    }
    // Must stay the last entry: Accept and slUpdateButtonState recognise it by its position.
    poHdTestFileSize->addItem("Fill complete disk", QVariant::fromValue<qlonglong>(-1));
    // Runs while the flag is still set, so a fallback to the fill entry leaves m_llChosenFileSize
    // alone and the size returns once the folder offers it again.
    SelectChosenFileSize();
    m_bRebuildingFileSizes = false;
}

void CSpeedTestDialog::SelectChosenFileSize()
{
    // The value is wrapped as qlonglong, the same type the entries were stored with, so that the
    // two variants compare equal.
    const int lIndex = poHdTestFileSize->findData(QVariant::fromValue<qlonglong>(m_llChosenFileSize));
    poHdTestFileSize->setCurrentIndex(lIndex >= 0 ? lIndex : poHdTestFileSize->count() - 1);
}

void CSpeedTestDialog::slButtonClicked(QAbstractButton* poButton)
{
    switch (poButtonBox->buttonRole(poButton)) {
    case QDialogButtonBox::AcceptRole:
        Accept();
        break;
    case QDialogButtonBox::RejectRole:
        reject();
        break;
    case QDialogButtonBox::ResetRole:
        slRestoreDefaults();
        break;
    default:
        break;
    }
}

// Copies the widgets into the records first and checks them afterwards, so the records count only
// once the dialog has been accepted. After a refused input the dialog stays open, and the next OK
// starts again with the three run flags cleared.
void CSpeedTestDialog::Accept()
{
    bool bOk = true;
    m_pstStdParam->bRun = m_pstFifoParam->bRun = m_pstHdParam->bRun = false;

    if (poStandardGroupBox->isChecked()) {
        m_pstStdParam->lMinKB = SizeOfItemText(poStandardMin->currentText());
        m_pstStdParam->lMaxKB = SizeOfItemText(poStandardMax->currentText());
        m_pstStdParam->bWrite = poStandardWrite->isChecked();
        m_pstStdParam->bRead = poStandardRead->isChecked();
        m_pstStdParam->bRun = true;
        // The linked lists normally keep this order already; the check guards the records in case
        // they do not.
        if (m_pstStdParam->lMaxKB < m_pstStdParam->lMinKB) {
            bOk = false;
            Critical(this, "Standard test block size FROM value is higher than TO value.");
        }
    }
    // The FIFO directions are not touched here, because the dialog has no widgets for them;
    // ReadSpeedTestDefaults sets them from the flags given to the constructor.
    if (poFifoGroupBox->isChecked()) {
        m_pstFifoParam->lMinKB = SizeOfItemText(poFifoMin->currentText());
        m_pstFifoParam->lMaxKB = SizeOfItemText(poFifoMax->currentText());
        m_pstFifoParam->bRun = true;
        if (m_pstFifoParam->lMaxKB < m_pstFifoParam->lMinKB) {
            bOk = false;
            Critical(this, "Fifo test block size FROM value is higher than TO value.");
        }
    }
    if (poHDGroupBox->isChecked()) {
        m_pstHdParam->sDir = poTargetDir->text();
        m_pstHdParam->bRun = true;
        m_pstHdParam->bWriteOnly = !poHdRead->isChecked();
        m_pstHdParam->lMaxKB = SizeOfItemText(poHdMax->currentText());
        m_pstHdParam->lMinKB = SizeOfItemText(poHdMin->currentText());
        // The fill entry carries -1 instead of a size, so the free space is measured again at this
        // moment.
        const bool bFill = poHdTestFileSize->currentIndex() == poHdTestFileSize->count() - 1;
        const int64_t llBytes = bFill ? SpeedTestFreeBytes(m_pstHdParam->sDir)
                                      : poHdTestFileSize->currentData().toLongLong();
        // Bytes become whole MiB, rounded down: 4 GB gives 4096.
        m_pstHdParam->lFileSizeMB = static_cast<int32_t>(llBytes >> 20);
        if (m_pstHdParam->sDir.isEmpty()) {
            bOk = false;
            Critical(this, "Please select a directory for hard disk speed test.");
        }
        if (m_pstHdParam->lMaxKB < m_pstHdParam->lMinKB) {
            bOk = false;
            Critical(this, "Hard disk block size FROM value is higher than TO value.");
        }
    }
    if (!bOk)
        return;
    // Defaults are written only when a control changed and the user asked for it. A failure to
    // store them brings a warning but does not stop the test.
    if (m_bChanged && poCheckBoxSetAsDefault->isChecked()) {
        switch (WriteSpeedTestDefaults(*m_pstStdParam, *m_pstFifoParam, *m_pstHdParam)) {
        case SPEEDTESTWRITE_OK:
            break;
        case SPEEDTESTWRITE_DIRNOTKEPT:
            QMessageBox::warning(this, s_pszTitle,
                                 QString("The folder cannot be kept as default: the driver setup file holds at most "
                                         "%1 Latin-1 characters. The other settings are stored.")
                                     .arg(SPEEDTEST_DIR_MAX_LEN),
                                 QMessageBox::Ok);
            break;
        case SPEEDTESTWRITE_FAILED:
            QMessageBox::warning(this, s_pszTitle,
                                 "The settings could not be stored as default in the driver setup file.",
                                 QMessageBox::Ok);
            break;
        }
    }
    accept();
}

void CSpeedTestDialog::slStartDirDialog()
{
    const QString sDir = QFileDialog::getExistingDirectory(this, "Choose a directory", QDir::homePath(),
                                                           QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled folder dialog returns an empty string, which leaves the current folder in place.
    // A new text starts the rebuild of the size list through textChanged.
    if (!sDir.isEmpty())
        poTargetDir->setText(sDir);
}

// Once set, the flag stays set for the life of the dialog. Changes made by code after the
// connections count as well.
void CSpeedTestDialog::slChanged()
{
    m_bChanged = true;
}

// Decides from the current widgets alone whether OK is enabled, so it can be called at any time.
// The first two checks stop at the first problem, while in the hard-disk part the later message
// replaces the earlier one.
void CSpeedTestDialog::slUpdateButtonState()
{
    poLabelErrorText->clear();
    bool bOk = poStandardGroupBox->isChecked() || poFifoGroupBox->isChecked() || poHDGroupBox->isChecked();
    if (!bOk)
        poLabelErrorText->setText("Please select at least one test mode.");
    if (bOk && poStandardGroupBox->isChecked() && !poStandardWrite->isChecked() && !poStandardRead->isChecked()) {
        poLabelErrorText->setText("Please select at least one transfer direction for Standard Mode.");
        bOk = false;
    }
    if (bOk && poHDGroupBox->isChecked()) {
        // An unusable folder reports -1 bytes, which is below any block size, so OK stays disabled
        // even with the fill entry selected.
        const int64_t llFree = SpeedTestFreeBytes(poTargetDir->text());
        const bool bLast = poHdTestFileSize->currentIndex() == poHdTestFileSize->count() - 1;
        if (!bLast && poHdTestFileSize->currentData().toLongLong() > llFree) {
            poLabelErrorText->setText("Not enough space left on device for selected test file size.");
            bOk = false;
        }
        if (int64_t(SizeOfItemText(poHdMax->currentText())) * 1024 > llFree) {
            poLabelErrorText->setText("Not enough space left on device for selected maximum block size.");
            bOk = false;
        }
    }
    if (QPushButton* poOk = poButtonBox->button(QDialogButtonBox::Ok))
        poOk->setEnabled(bOk);
}

// The stored settings go into the records first and reach the widgets from there. When reading
// fails, the widgets keep what they show.
void CSpeedTestDialog::slRestoreDefaults()
{
    poCheckBoxSetAsDefault->setChecked(false);
    if (ReadSpeedTestDefaults(m_pstStdParam, m_pstFifoParam, m_pstHdParam, m_bFifoWrite, m_bFifoRead))
        UpdateControls();
}

void CSpeedTestDialog::UpdateControls()
{
    // Setting a group box by code does not emit clicked, so the slAct functions are called by hand
    // to match the enabled state.
    if (m_bCardTests) {
        poStandardGroupBox->setChecked(m_pstStdParam->bRun);
        slActStandard(m_pstStdParam->bRun);
        poStandardWrite->setChecked(m_pstStdParam->bWrite);
        poStandardRead->setChecked(m_pstStdParam->bRead);
        // With the signals connected, the first of the two selections may drag the other end
        // along, and the second then corrects it. Going from 1024..2048 to 16..64, setting TO to
        // 64 pulls FROM down to 64, and then FROM moves to 16.
        SelectSize(poStandardMax, m_pstStdParam->lMaxKB, SPEEDTEST_DEF_STANDARD_MAX);
        SelectSize(poStandardMin, m_pstStdParam->lMinKB, SPEEDTEST_DEF_STANDARD_MIN);
        poFifoGroupBox->setChecked(m_pstFifoParam->bRun);
        slActFifo(m_pstFifoParam->bRun);
        SelectSize(poFifoMax, m_pstFifoParam->lMaxKB, SPEEDTEST_DEF_FIFO_MAX);
        SelectSize(poFifoMin, m_pstFifoParam->lMinKB, SPEEDTEST_DEF_FIFO_MIN);
    } else {
        // Without card tests both groups are cleared and locked, so Accept leaves their run flags
        // false.
        poStandardGroupBox->setChecked(false);
        poFifoGroupBox->setChecked(false);
        poStandardGroupBox->setEnabled(false);
        poFifoGroupBox->setEnabled(false);
    }
    poHDGroupBox->setChecked(m_pstHdParam->bRun);
    slActHd(m_pstHdParam->bRun);
    poHdRead->setChecked(!m_pstHdParam->bWriteOnly);
    // Has to be set before the folder, whose textChanged signal may already rebuild the list and
    // look for this size. A stored size that is not in the list, such as 5000 MB, selects the fill
    // entry.
    m_llChosenFileSize = int64_t(m_pstHdParam->lFileSizeMB) * s_llMiB;
    poTargetDir->setText(m_pstHdParam->sDir);
    // Called directly because setText emits nothing when the text is unchanged, and nothing is
    // connected yet during construction.
    slTargetDirChanged();
    SelectSize(poHdMin, m_pstHdParam->lMinKB, SPEEDTEST_DEF_HD_MIN);
    SelectSize(poHdMax, m_pstHdParam->lMaxKB, SPEEDTEST_DEF_HD_MAX);
    SelectChosenFileSize();
    slUpdateButtonState();
}

void CSpeedTestDialog::slAdjustStdMinMax()
{
    // sender() is valid only in a call made by a signal. In a direct call it is null, matches
    // neither list and changes nothing.
    AdjustMinMax(qobject_cast<QComboBox*>(sender()), poStandardMin, poStandardMax);
}

void CSpeedTestDialog::slAdjustFifoMinMax()
{
    AdjustMinMax(qobject_cast<QComboBox*>(sender()), poFifoMin, poFifoMax);
}

void CSpeedTestDialog::slAdjustHdMinMax()
{
    AdjustMinMax(qobject_cast<QComboBox*>(sender()), poHdMin, poHdMax);
}
