/*
 * Lists the keys of the caller's map and on OK removes from it the keys whose rows are not
 * selected; cancelling leaves the map complete, so the caller has to check the dialog result
 * before using it.
 */
#include "setupdialogs/dlgselectdevice.h"

CDlgSelectDevice::CDlgSelectDevice(QMap<QString, QVariant>* pmapDevices, QWidget* poParent, Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags), m_pmapDevices(pmapDevices)
{
    setupUi(this);
    connect(poButtonBox, SIGNAL(accepted()), this, SLOT(slButtonOk()));
    connect(poButtonBox, SIGNAL(rejected()), this, SLOT(slButtonCancel()));
    connect(poListWidgetDevices, SIGNAL(itemDoubleClicked(QListWidgetItem*)), this, SLOT(slButtonOk()));
    for (auto it = m_pmapDevices->constBegin(); it != m_pmapDevices->constEnd(); ++it)
        poListWidgetDevices->addItem(it.key());
}

CDlgSelectDevice::~CDlgSelectDevice() = default;

void CDlgSelectDevice::slButtonOk()
{
    // With no row selected the map ends up empty, and the dialog is still accepted.
    for (int i = 0; i < poListWidgetDevices->count(); ++i) {
        const QListWidgetItem* poItem = poListWidgetDevices->item(i);
        if (!poItem->isSelected())
            m_pmapDevices->remove(poItem->text());
    }
    accept();
}

void CDlgSelectDevice::slButtonCancel()
{
    reject();
}
