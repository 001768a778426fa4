// A small modal list from which the user picks entries of a map: on OK the
// entries that were not picked are removed from the caller's map. Keys are the
// texts shown; the values are not looked at.
#ifndef ZELM_DLGSELECTDEVICE_H
#define ZELM_DLGSELECTDEVICE_H

#include <QDialog>
#include <QMap>
#include <QString>
#include <QVariant>

#include "ui_dlgselectdevice.h"

class CDlgSelectDevice : public QDialog, public Ui::DlgSelectDevice {
    Q_OBJECT

public:
    // The map is held for the dialog's life; the list shows its keys in order.
    CDlgSelectDevice(QMap<QString, QVariant>* pmapDevices, QWidget* poParent = nullptr,
                     Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CDlgSelectDevice() override;

public slots:
    void slButtonOk();
    void slButtonCancel();

private:
    QMap<QString, QVariant>* m_pmapDevices;
};

#endif
