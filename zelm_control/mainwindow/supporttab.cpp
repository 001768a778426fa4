// The Support tab: the driver's logging settings, the log file, the support
// information and the maker's support pages.
#include "mainwindow/zelmcontrol.h"

#include "mainwindow/dlginformation.h"
#include "binding/drvlib.h"
#include "program/globals.h"
#include "program/links.h"
#include "mainwindow/supportsettings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>

namespace {

const char* const kNotAvailable = "Not available (Real hardware and latest driver needed)";

// Closing the box with Escape counts as No, the only button with a negative role. Callers test for
// anything but Yes and then undo the change.
QMessageBox::StandardButton AskYesNo(QWidget* poParent, const QString& sText)
{
    return QMessageBox::warning(poParent, QStringLiteral("Setup"), sText, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::Yes);
}

} // namespace

// Puts the setup file's values into the members, the globals and the tab's widgets. A failed read
// ends it before any widget is filled, with the numeric members at the defaults set first.
void CZelMControl::LoadSupportSettings()
{
    m_lLogAppend = 0;
    m_lContMemMB = 0;
    m_bContMemAvailable = false;
    m_lMemUsagePercent = 100;
    m_bMemUsageAvailable = false;

    // The change notification of the "do not log" box is first needed here.
    connect(m_poCheckBoxDoNotLogVJ, SIGNAL(clicked()), this, SLOT(slLogSettingsChanged()), Qt::UniqueConnection);

    DEBUGSECTION stSection;
    if (!ReadDebugSection(stSection, g_lLogLevel)) {
        QMessageBox::warning(this, QStringLiteral("Setup"), QStringLiteral("Read of current setup failed"));
        return;
    }
    m_sLogPath = stSection.sLogPath;
    m_lLogAppend = stSection.lLogAppend;

    const bool bInternal = InternalLogLevelsEnabled();
    // The level serves as list index below, so it is bounded first: a stored 5 becomes 3 when the
    // internal levels are off. The file keeps its 5 until the next change on the tab is written.
    g_lLogLevel = LimitLogLevel(stSection.lLogLevel, bInternal);

    {
        // Filling the tab is no change of the user's: no handler runs meanwhile.
        const QSignalBlocker oBlockLevel(m_poLogLevel);
        const QSignalBlocker oBlockPath(m_poLogPath);
        const QSignalBlocker oBlockAppend(m_poLogAppend);
        const QSignalBlocker oBlockNoLog(m_poCheckBoxDoNotLogVJ);

        const int lEntries = bInternal ? LOGLEVEL_MAX_INTERNAL + 1 : LOGLEVEL_MAX_PUBLIC + 1;
        // The list is brought to 4 or 7 entries from either side, so a repeated load works after
        // the internal levels were switched on or off.
        while (m_poLogLevel->count() > lEntries)
            m_poLogLevel->removeItem(m_poLogLevel->count() - 1);
        const QStringList listInternal = InternalLogLevelTexts();
        while (m_poLogLevel->count() < lEntries) {
            // With 4 entries present the index is 0, the text of level 4. A list with fewer than 4
            // entries gives a negative index, and the break then keeps the loop from running
            // forever.
            const int lIdx = m_poLogLevel->count() - (LOGLEVEL_MAX_PUBLIC + 1);
            if (lIdx < 0 || lIdx >= listInternal.size())
                break;
            m_poLogLevel->addItem(listInternal.at(lIdx));
        }

        m_poLogLevel->setCurrentIndex(g_lLogLevel);
        m_poLogAppend->setChecked(m_lLogAppend != 0);
        m_poLogPath->setText(m_sLogPath);
        m_poLogFileName->setText(QStringLiteral(DRIVER_LOG_FILE_NAME));
        m_poCheckBoxDoNotLogVJ->setChecked(g_bDisableVJLogging);
    }

    // Kernel-module settings: not adjustable on this platform.
    if (m_bContMemAvailable) {
        poSpinBoxRegistryContMem->show();
        poLabelRegistryContMemError->hide();
        poSpinBoxRegistryContMem->setValue(m_lContMemMB);
    } else {
        poSpinBoxRegistryContMem->hide();
        poLabelRegistryContMemError->show();
        poLabelRegistryContMemError->setText(QString::fromLatin1(kNotAvailable));
        poLabelContMem->setEnabled(false);
        poSpinBoxRegistryContMem->setEnabled(false);
        poLabelRegistryContMemError->setEnabled(false);
        poLabelContMem->setText(QStringLiteral("specify at module load time: insmod zelm.ko contmem_mb=")
                                + QString::number(m_lContMemMB));
    }
    if (m_bMemUsageAvailable) {
        poSpinBoxRegistryMemoryUsage->show();
        poLabelRegistryMemoryUsageError->hide();
        poSpinBoxRegistryMemoryUsage->setValue(m_lMemUsagePercent);
    } else {
        poSpinBoxRegistryMemoryUsage->hide();
        poLabelRegistryMemoryUsageError->show();
        poLabelRegistryMemoryUsageError->setText(QString::fromLatin1(kNotAvailable));
        poLabelMemoryUsage->setEnabled(false);
        poSpinBoxRegistryMemoryUsage->setEnabled(false);
        poLabelRegistryMemoryUsageError->setEnabled(false);
        poLabelMemoryUsage->setText(QStringLiteral("currently not available on linux"));
    }

    // Tests the folder, not the log file, which need not exist yet; the state is that of the
    // moment of loading.
    m_poButtonOpenLogFile->setEnabled(!m_sLogPath.isEmpty() && QFileInfo(m_sLogPath).isDir());
}

bool CZelMControl::ApplyRegistrySettings()
{
    // The kernel module takes its settings at load time only.
    m_lMemUsagePercent = 100;
    // The quit sequence keeps the window open on false; here nothing can fail.
    return true;
}

// Runs for a change of level, append flag, path or the "do not log" box. The widgets' values are
// compared with the last accepted ones in members and globals; a refused question returns before
// anything is written.
void CZelMControl::slLogSettingsChanged()
{
    // A list without a selection reports index -1, which is taken as level 0.
    const int32_t lLevel = m_poLogLevel->currentIndex() < 0 ? 0 : m_poLogLevel->currentIndex();
    const bool bAppend = m_poLogAppend->isChecked();
    const bool bNoLog = m_poCheckBoxDoNotLogVJ->isChecked();
    const LOGCHANGE stChange = PlanLogChange(lLevel, bAppend, bNoLog, m_lLogAppend, g_lLogLevel, g_bDisableVJLogging);

    if (stChange.bAskAppend
        && AskYesNo(this, QStringLiteral("You have selected to append all log information. That may result in log "
                                         "files of several GBytes.\n\nAre you sure to use this setup?"))
               != QMessageBox::Yes) {
        // Without the blocker, putting the box back would emit toggled() and run this slot again.
        const QSignalBlocker oBlock(m_poLogAppend);
        m_poLogAppend->setChecked(m_lLogAppend != 0);
        return;
    }
    if (stChange.bAskAllMessages
        && AskYesNo(this, QStringLiteral("You have selected to log all messages. This will increase the log file "
                                         "size rapidly and slow down the system.\nIt may be not possible to get "
                                         "maximum system performance with this logging.\n\nAre you sure to use "
                                         "this setup?"))
               != QMessageBox::Yes) {
        const QSignalBlocker oBlock(m_poLogLevel);
        m_poLogLevel->setCurrentIndex(g_lLogLevel);
        return;
    }
    if (stChange.bRestartHint)
        QMessageBox::information(this, QStringLiteral("Setup"),
                                 QStringLiteral("Please restart the Veljaro to apply the changed logging behaviour."));

    // The path comes from m_sLogPath, not from the text field, so slSelectPath() has to set the
    // member before the field.
    const bool bWritten = WriteDebugSection(lLevel, m_sLogPath, bAppend);
    {
        QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
        oSettings.setValue(QStringLiteral("DisableVJLogging"), bNoLog);
    }
    // Has to follow the write, as the driver library reads the section itself.
    DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_RELOAD, 0);
    if (!bWritten)
        QMessageBox::warning(this, QStringLiteral("Setup Write"),
                             QStringLiteral("The write of setup failed. Please check for write protection"));

    // From here on these are the values the next change is compared with, also after a failed
    // write; a level of 3 that stays unchanged therefore asks no second time.
    g_lLogLevel = lLevel;
    g_bDisableVJLogging = bNoLog;
    m_lLogAppend = bAppend ? 1 : 0;
    slUpdateWindowTitle();
}

void CZelMControl::slSelectPath()
{
    QString sFolder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Please select a directory for the debug log files"), m_sLogPath,
        QFileDialog::ShowDirsOnly);
    if (sFolder.isEmpty())
        return;
    // The slash goes on before the check so that it is counted in the length.
    sFolder = WithTrailingSlash(sFolder);
    switch (CheckLogPath(sFolder)) {
    case LOGPATH_OK:
        break;
    case LOGPATH_TOO_LONG:
        QMessageBox::warning(this, QStringLiteral("Path selection"),
                             QStringLiteral("The selected path exceeds the maximum path length"));
        return;
    case LOGPATH_BAD_CHARACTER:
        QMessageBox::warning(this, QStringLiteral("Path selection"),
                             QStringLiteral("The selected path contains characters the setup cannot store"));
        return;
    }
    // Member first: setText() emits textChanged(), which runs slLogSettingsChanged() at once, and
    // that stores m_sLogPath. In the opposite order the old folder would be written. Choosing the
    // same folder again changes no text and so writes nothing.
    m_sLogPath = sFolder;
    m_poLogPath->setText(sFolder);
}

void CZelMControl::slOpenLogFile()
{
    OpenUrlOnDesktop(LocalFileUrl(m_sLogPath, m_poLogFileName->text()));
}

void CZelMControl::slShowSupportInfo()
{
    DlgInformation oDialog(DLGINFO_MODE_SUPPORT, this);
    oDialog.exec();
}

void CZelMControl::slWebDownloads()
{
    OpenUrlOnDesktop(MakerPageUrl(QStringLiteral("/support/downloads.php")));
}

void CZelMControl::slWebKnowledge()
{
    OpenUrlOnDesktop(MakerPageUrl(QStringLiteral("/support/knowledgebase/index.php")));
}
