// The demo-card editor: adds a demo card or edits one ("Card" tab), or adds a
// whole demo LAN box ("Tarvio" tab), as sections "Demo Card # NN" of the
// driver setup file. The widgets of the form are members (Ui::demodialog).
#ifndef ZELM_ADDDEMO_H
#define ZELM_ADDDEMO_H

#include <QDialog>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "setupdialogs/demoselection.h"
#include "ui_adddemo.h"

class QCheckBox;

// Removes demo card NN: its hub's group is dissolved and the following
// sections move down one number. False when the section does not exist or
// nothing could be deleted, and when a later step stopped (see DeleteDemoCardSteps).
bool DeleteDemoCard(int32_t lDemoNumber);

class CAddDemo : public QDialog, public Ui::demodialog {
    Q_OBJECT

public:
    CAddDemo(DEMOSELECTION stPreset, const QStringList& listSyncGroups, QWidget* poParent = nullptr,
             Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CAddDemo() override;

    DEMOSELECTION GetDemoCardSelection() const;
    void SetEditDemoCard(int lDemoNumber, int lSyncGroup);
    void SetDemoMemory(int64_t llBytes);
    void SetDemoFeatures(uint32_t dwMask);
    void SetDemoExtFeatures(uint32_t dwMask);
    void SetDemoQuartz2(uint32_t dwHz);
    void SetDemoModification(const QString& sModification);

    // State, readable by the tests.
    int32_t CurrentCardType() const { return m_lCardType; }
    uint32_t CurrentTarvioModel() const { return m_dwTarvioModel; }
    int DemoNumber() const { return m_lDemoNumber; }

    // One feature box and its bit.
    struct FEATUREBOX {
        uint32_t dwBit;
        QCheckBox* poBox;
    };
    QVector<FEATUREBOX> m_oStdBoxes;
    QVector<FEATUREBOX> m_oExtBoxes;

signals:
    void sigUpdate();

public slots:
    void slUpdateCardInfo();
    void slSeriesChanged(int nIdx);
    void slFamilyChanged(int nIdx);
    void slTypeChanged(int nIdx);
    void slOnCancel();
    void slOnAdd();
    void slOnAddDemo(int lFeatureMap, int lExtFeatureMap, uint dwQuartz2_Hz, uint dwFWCustomCode);
    void slEnableTimestamp(bool bABAChecked);
    void slDisableABA(bool bTSChecked);
    void slUpdateHXCheckState();
    void slUpdateSYXCheckState();
    void slUpdateDig16CheckState();

    void slTarvioSeriesChanged(int nIdx);
    void slTarvioFamilyChanged(int nIdx);
    void slTarvioTypeChanged(int nIdx);
    void slUpdateTarvioInfo();
    void slTarvioOk();
    void slTarvioCancel();

private slots:
    void slUpdateAddButton();

private:
    // Shows "New sync group" (selected, choice disabled) while a hub box is
    // checked, and the existing groups otherwise.
    void UpdateGroupChoice();
    // The setup file refused a write and the change was taken back: says so
    // with the file's path and names what could not be restored.
    void WarnWriteFailed(const QString& sTitle, const QStringList& listLost);

    int32_t m_lCardType = 0;
    int32_t m_lPresetMemMB = -1;
    int m_lDemoNumber = -1;
    uint32_t m_dwTarvioModel = 0;
    int m_lGroupNames = 0;                // existing groups in the choice (after entry 0)
    bool m_bNewGroupEntry = false;        // "New sync group" is the last entry
    uint32_t m_dwKeptFeatures = 0;        // bits of the edited card that no box shows
    uint32_t m_dwKeptExtFeatures = 0;
    QVector<int32_t> m_listSeriesTypes;
    QVector<int32_t> m_listFamilyTypes;
    QVector<int32_t> m_listTypeTypes;
    QVector<int32_t> m_listMemSizes;
};

#endif
