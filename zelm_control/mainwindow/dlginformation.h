// Information dialog of the Support tab: a read-only page of instructions.
#ifndef ZELM_DLGINFORMATION_H
#define ZELM_DLGINFORMATION_H

#include <QDialog>

#include "ui_dlginformation.h"

// Mode of DlgInformation that shows how to produce a driver log for the support team.
#define DLGINFO_MODE_SUPPORT 1

class DlgInformation : public QDialog, public Ui::DlgInformation {
    Q_OBJECT

public:
    DlgInformation(int lMode, QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~DlgInformation() override;

    // The HTML text of the support page.
    static QString SupportPageHtml();
};

#endif
