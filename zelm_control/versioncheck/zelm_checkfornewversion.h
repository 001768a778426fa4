// The program's version checker. For now it only offers the two signals the
// main window listens to; no check is ever started.
#ifndef ZELM_ZELM_CHECKFORNEWVERSION_H
#define ZELM_ZELM_CHECKFORNEWVERSION_H

#include <QObject>
#include <QString>

class ZELM_CheckForNewVersion : public QObject {
    Q_OBJECT

public:
    explicit ZELM_CheckForNewVersion(QObject* poParent = nullptr);
    ~ZELM_CheckForNewVersion() override;

signals:
    // A downloaded installer is ready (install now or on the next quit).
    void sigExecUpdate(bool bUpdateNow, const QString& sUpdateInstallerPath);
    // A message for the user: 0 information, 1 warning, 2 critical.
    void sigSendMessage(int lMBoxType, const QString& sTitle, const QString& sMessage);
};

#endif
