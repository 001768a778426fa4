#include "firmware/firmwareupdatebase.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QVector>

#include "binding/drvlib.h"
#include "firmware/firmwareupdatethread.h"
#include "firmwarefile/firmwaretables.h"
#include "program/messagebox.h"

FirmwareUpdateBase::FirmwareUpdateBase(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath)
    : QObject(nullptr), m_phDrv(phDrv), m_pstCard(pstCard), m_sFwPath(rsFwPath)
{
    int32_t lVersion = 0;
    DrvLib_dwGetParam_i32(m_phDrv ? *m_phDrv : nullptr, REG_DRIVER_VERSION, &lVersion);
    // Only the low 16 bits are kept as the build: a register value of 0x00051234 gives 0x1234,
    // which is 4660.
    m_dwDriverBuild = static_cast<uint32_t>(lVersion) & 0xFFFF;
}

FirmwareUpdateBase::~FirmwareUpdateBase() = default;

// Both outputs are optional and are left untouched when the id has no row.
bool FirmwareUpdateBase::FindFirmwareComponent(int32_t lId, int32_t* plFamily, QString* psBaseName)
{
    const FWCOMPONENTROW* pst = FindFirmwareComponentRow(lId);
    if (!pst)
        return false;
    if (plFamily)
        *plFamily = pst->lFamily;
    if (psBaseName)
        *psBaseName = QString::fromLatin1(pst->pszBaseName);
    return true;
}

uint32_t FirmwareUpdateBase::ReadWholeFile(const QString& rsFile, QByteArray* pabyData)
{
    // Cleared first, so that a failed read leaves the caller an empty array and not old or partial
    // data.
    pabyData->clear();
    QFile oFile(rsFile);
    if (!QFileInfo(rsFile).isFile() || !oFile.open(QIODevice::ReadOnly))
        return FWERR_NOT_FOUND;
    const qint64 llSize = oFile.size();
    // An empty file counts as a read error, and the upper limit is tested before the buffer is
    // allocated.
    if (llSize <= 0 || llSize > static_cast<qint64>(FWFILE_MAX_BYTES))
        return FWERR_READ;
    QByteArray abyData(static_cast<int>(llSize), Qt::Uninitialized);
    qint64 llDone = 0;
    // A single read may deliver less than was asked for, so the loop continues at llDone until the
    // size is reached. A file that ends early breaks out and fails the comparison below, which
    // keeps the uninitialized rest of the buffer from reaching the caller.
    while (llDone < llSize) {
        const qint64 llRead = oFile.read(abyData.data() + llDone, llSize - llDone);
        if (llRead <= 0)
            break;
        llDone += llRead;
    }
    if (llDone != llSize)
        return FWERR_READ;
    *pabyData = abyData;
    return FWERR_OK;
}

QString FirmwareUpdateBase::FileReadErrorText(const QString& rsFile, uint32_t dwCode)
{
    char szText[64];
    GetFirmwareErrorText(szText, sizeof(szText), dwCode);
    return QStringLiteral("Could not read firmware file\n") + rsFile + QStringLiteral("\n\nError: ") +
           QString::fromLatin1(szText);
}

// Reads and parses the files in list order without calling the driver. The first bad file ends the
// check and its text is kept for the user; an empty list passes with 0.
uint32_t FirmwareUpdateBase::CheckFilesWhole(const QStringList& rlistFiles)
{
    for (const QString& rsFile : rlistFiles) {
        QByteArray abyData;
        uint32_t dwError = ReadWholeFile(rsFile, &abyData);
        if (dwError == FWERR_OK) {
            FWIMAGE* pstImage = nullptr;
            dwError = LoadFirmwareBuffer(&pstImage, abyData.constData(), static_cast<uint64_t>(abyData.size()));
            // The image is loaded only to learn whether it parses, so it is released at once and
            // just the error code is used.
            FreeFirmwareImage(pstImage);
        }
        if (dwError != FWERR_OK) {
            m_sFailureText = FileReadErrorText(rsFile, dwError);
            return FWWRITE_ERR_FILE;
        }
    }
    return 0;
}

// The result is either FWWRITE_ERR_FILE, with m_sFailureText set, or whatever the driver returned;
// in the second case m_sFailureText is not touched here.
uint32_t FirmwareUpdateBase::WriteFirmwareFile(uint32_t dwImageId, const QString& rsFile)
{
    QByteArray abyData;
    if (const uint32_t dwError = ReadWholeFile(rsFile, &abyData)) {
        m_sFailureText = FileReadErrorText(rsFile, dwError);
        return FWWRITE_ERR_FILE;
    }
    return DrvLib_dwWriteConfig(m_phDrv ? *m_phDrv : nullptr, dwImageId, abyData.constData(),
                                static_cast<uint32_t>(abyData.size()), FirmwareWriteCallback);
}

int32_t FirmwareUpdateBase::GetOverallProgress(double dProgress) const
{
    // Outside a run (no write counted) the write's own percentage.
    const int32_t lSteps = m_lSteps > 0 ? m_lSteps : 1;
    const int32_t lStep = m_lSteps > 0 ? m_lStep : 1;
    // Finished steps count in full and the current one in proportion, with 0.5 added to round. In
    // step 3 of 4 at 50 percent this is 200 / 4 + 50 / 4 + 0.5 = 63.
    return static_cast<int32_t>(static_cast<double>(lStep * 100 - 100) / lSteps + dProgress / lSteps + 0.5);
}

QString FirmwareUpdateBase::GetCheckErrorText(uint32_t dwCode)
{
    // The code is compared as a whole, not bit by bit, so a combination such as 3 falls to the
    // default text.
    switch (dwCode) {
    case 1: return QStringLiteral("Unknown firmware for this device");
    case 2: return QStringLiteral("Minimum driver error");
    case 4: return QStringLiteral("Minimum base firmware error");
    case 8: return QStringLiteral("Family mismatch error");
    default: return QStringLiteral("Unknown error");
    }
}

void FirmwareUpdateBase::SelectFirmwareManually(const QString& rsStartFolder)
{
    if (!AskYesNo(BoxParent(), QMessageBox::Warning, QStringLiteral("Manual Firmware Selection"),
                  QStringLiteral("It is not recommended to select firmware files manually to upgrade your Korvanex "
                                 "device.\n\nDo you really want to select a firmware file manually ?")))
        return;
    const QString sFile = QFileDialog::getOpenFileName(BoxParent(), QStringLiteral("Select Firmware File"), rsStartFolder,
                                                       QStringLiteral("Korvanex Firmware (*.kfw)"));
    if (sFile.isEmpty())
        return;
    CheckAndConfirmFirmwareFile(sFile);
}

bool FirmwareUpdateBase::CheckAndConfirmFirmwareFile(const QString& rsFile)
{
    FWFILEINFO stHeader;
    uint32_t dwRead = ReadFirmwareFileInfo(QFile::encodeName(rsFile).constData(), &stHeader);
    // A file too large to be held whole for the write cannot be written.
    if (dwRead == FWERR_OK && QFileInfo(rsFile).size() > static_cast<qint64>(FWFILE_MAX_BYTES))
        dwRead = FWERR_READ;
    // A file that does not open keeps the zero header, which the check refuses
    // as unknown; a header that is read but fails is refused with the reader's text.
    if (dwRead != FWERR_OK && dwRead != FWERR_NOT_FOUND) {
        char szText[64];
        GetFirmwareErrorText(szText, sizeof(szText), dwRead);
        ShowBox(BoxParent(), QMessageBox::Critical, QStringLiteral("Invalid Firmware"),
                QStringLiteral("Selected firmware can not be written:\n=> ") + QString::fromLatin1(szText));
        return false;
    }
    if (dwRead == FWERR_NOT_FOUND)
        stHeader = FWFILEINFO();
    QString sName;
    const uint32_t dwCheck = CheckFirmwareFile(rsFile, stHeader, &sName);
    if (dwCheck != 0) {
        ShowBox(BoxParent(), QMessageBox::Critical, QStringLiteral("Invalid Firmware"),
                QStringLiteral("Selected firmware can not be written:\n=> ") + GetCheckErrorText(dwCheck));
        return false;
    }
    // A file the card cannot take is not offered for writing: a run would not
    // write it, whatever else the folder holds for the card.
    if (!IsCheckedFileWritable()) {
        ShowBox(BoxParent(), QMessageBox::Warning, QStringLiteral("Write Firmware"),
                QStringLiteral("Firmware ") + sName + QStringLiteral(" can not be written to this device:\n=> ") +
                    GetUnavailableReason());
        return false;
    }
    if (!AskYesNo(BoxParent(), QMessageBox::Question, QStringLiteral("Write Firmware"),
                  QStringLiteral("Write firmware ") + sName + QStringLiteral(" to device ?")))
        return false;
    emit sigStartWriteFirmware();
    return true;
}

QString FirmwareUpdateBase::GetUnavailableReason() const
{
    return QStringLiteral("No component of this card takes it.");
}

QWidget* FirmwareUpdateBase::BoxParent()
{
    const QWidgetList list = QApplication::topLevelWidgets();
    return list.isEmpty() ? nullptr : list.first();
}
