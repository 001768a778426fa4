// Asks for a LAN box that discovery does not find: its model (series,
// family with speed grade, channels) and its IPv4 address. It writes nothing;
// the caller reads the address and the number of cards of the chosen model.
#ifndef ZELM_DLGTARVIOMANUALIP_H
#define ZELM_DLGTARVIOMANUALIP_H

#include <QDialog>
#include <QString>
#include <QVector>
#include <cstdint>

#include "ui_dlgtarviomanualip.h"

class QValidator;

// One box model offered here.
struct TARVIOCHOICE {
    uint32_t dwModelCode;
    int32_t lCards;
};

// The models offered, in search order: the older tables, then every newer
// table but the last.
QVector<TARVIOCHOICE> ManualTarvioChoices();

// The address with every group's leading zeros dropped ("10.0.0.07" gives
// "10.0.0.7"); empty when the text, blanks around it ignored, is not four
// numbers 0 to 255 joined by dots.
QString NormalizedIPv4(const QString& sText);

class CDlgTarvioManualIP : public QDialog, public Ui::CDlgTarvioManualIP {
    Q_OBJECT

public:
    explicit CDlgTarvioManualIP(QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CDlgTarvioManualIP() override;

    QString GetIPAddress() const;
    // Cards of the chosen model; 0 when no table holds it (or none is chosen).
    int GetNumberOfCards() const;

public slots:
    void slUpdateOkButtonState();
    void slTarvioSeriesChanged(int lSeriesIdx);
    void slTarvioFamilyAndSpeedChanged(int lFamilyAndSpeedIdx);

private:
    QVector<TARVIOCHOICE> m_vecChoices;
    QValidator* m_poValidator = nullptr;
};

#endif
