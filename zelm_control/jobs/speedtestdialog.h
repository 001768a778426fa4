// The set-up of the transfer-speed test: which of the three modes (standard,
// FIFO, hard disk) run with which sizes, optionally stored as defaults in the
// driver setup file's "Speedtest" section.
#ifndef ZELM_SPEEDTESTDIALOG_H
#define ZELM_SPEEDTESTDIALOG_H

#include <QDialog>

#include "jobs/speedtestparam.h"
#include "ui_speedtestdialog.h"

class QAbstractButton;
class QComboBox;

class CSpeedTestDialog : public QDialog, protected Ui::speedtestdialog {
    Q_OBJECT

public:
    // The records are borrowed and written by the dialog. bLoadDefaults: fill
    // the dialog from the "Speedtest" section, else from the records.
    CSpeedTestDialog(SPEEDTESTPARAM* pstStdParam, SPEEDTESTPARAM* pstFifoParam, HDTESTPARAM* pstHdParam,
                     bool bCardTests, bool bFifoWrite, bool bFifoRead, bool bLoadDefaults,
                     QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CSpeedTestDialog() override;

    // Records -> widgets.
    void UpdateControls();

    // Keeps a FROM/TO pair of parallel size lists in order after poSender changed.
    static void AdjustMinMax(QComboBox* poSender, QComboBox* poFrom, QComboBox* poTo);
    // The size in KiB an item text such as "4096 K" shows (0 for an empty text).
    static int32_t SizeOfItemText(const QString& sText);

public slots:
    void slActStandard(bool bOn);
    void slActFifo(bool bOn);
    void slActHd(bool bOn);
    void slTargetDirChanged();
    void slButtonClicked(QAbstractButton* poButton);
    void slStartDirDialog();
    void slChanged();
    void slUpdateButtonState();
    void slRestoreDefaults();
    void slAdjustStdMinMax();
    void slAdjustFifoMinMax();
    void slAdjustHdMinMax();

private:
    void Accept();
    // Selects the chosen test-file size when the list holds it, else "Fill complete disk".
    void SelectChosenFileSize();

    SPEEDTESTPARAM* m_pstStdParam;
    SPEEDTESTPARAM* m_pstFifoParam;
    HDTESTPARAM* m_pstHdParam;
    bool m_bChanged = false;
    // The test-file size the user chose (bytes; -1 fills the disk). Kept apart
    // from the list, which a change of the folder rebuilds: a folder that is
    // half typed offers no size, and that must not become the choice.
    int64_t m_llChosenFileSize = -1;
    bool m_bRebuildingFileSizes = false;
    bool m_bFifoWrite;
    bool m_bFifoRead;
    bool m_bCardTests;
};

#endif
