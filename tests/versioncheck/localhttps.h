// Test helpers of the version check: the local HTTPS server (httpsserver.py)
// in a process of its own, and a script that plays the user in the checker's
// own dialogs through the shared answerer.
#ifndef ZELM_LOCALHTTPS_H
#define ZELM_LOCALHTTPS_H

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

#include "uianswerer.h"

class CLocalHttpsServer {
public:
    // Starts the server; IsRunning() tells whether it came up.
    CLocalHttpsServer()
    {
        if (!m_oRoot.isValid())
            return;
        m_oProcess.setProcessChannelMode(QProcess::SeparateChannels);
        m_oProcess.start(QStringLiteral("python3"),
                         {QStringLiteral(ZELM_TEST_SOURCE_DIR "/tests/versioncheck/httpsserver.py"), m_oRoot.path()});
        QDeadlineTimer oGuard(60000);
        while (m_lPort == 0 && !oGuard.hasExpired() && m_oProcess.state() != QProcess::NotRunning) {
            m_oProcess.waitForReadyRead(1000);
            ReadLines();
        }
    }
    ~CLocalHttpsServer()
    {
        m_oProcess.kill();
        m_oProcess.waitForFinished(30000);
    }

    bool IsRunning() const { return m_lPort != 0; }
    QString CaFile() const { return m_sCaFile; }
    // "https://127.0.0.1:<port>" + sPath.
    QString Url(const QString& sPath) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(m_lPort).arg(sPath); }
    QString Site() const { return Url(QString()); }

    // Writes a file the server serves at "/" + sRelPath.
    bool Put(const QString& sRelPath, const QByteArray& baContent) const
    {
        const QString sPath = m_oRoot.path() + QStringLiteral("/files/") + sRelPath;
        QDir().mkpath(QFileInfo(sPath).path());
        QFile oFile(sPath);
        return oFile.open(QIODevice::WriteOnly) && oFile.write(baContent) == baContent.size();
    }

    // The paths requested so far (the server reports them as it sees them).
    QStringList Requests()
    {
        ReadLines();
        return m_listRequests;
    }

    // Makes the program use this server and trust its CA.
    void UseAsMakerSite() const
    {
        QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
        oSettings.setValue(QStringLiteral("MakerWebSite"), Site());
        oSettings.sync();
        qputenv("ZELM_TEST_CA_FILE", m_sCaFile.toLocal8Bit());
    }

private:
    void ReadLines()
    {
        m_baPending += m_oProcess.readAllStandardOutput();
        int lEnd;
        while ((lEnd = m_baPending.indexOf('\n')) >= 0) {
            const QString sLine = QString::fromUtf8(m_baPending.left(lEnd));
            m_baPending.remove(0, lEnd + 1);
            const QStringList listFields = sLine.split(QLatin1Char(' '));
            if (listFields.value(0) == QLatin1String("READY") && listFields.size() == 3) {
                m_lPort = listFields.at(1).toInt();
                m_sCaFile = listFields.at(2);
            } else if (listFields.value(0) == QLatin1String("GET")) {
                m_listRequests << sLine.mid(4);
            }
        }
    }

    QTemporaryDir m_oRoot;
    QProcess m_oProcess;
    QByteArray m_baPending;
    int m_lPort = 0;
    QString m_sCaFile;
    QStringList m_listRequests;
};

// The steps the user takes in the checker's dialogs, in order: in the modal
// dialog whose title starts with sTitle, click the button captioned sButton
// once it is visible and enabled (the lIndex-th of that caption). What was
// clicked is kept in listDone.
struct CDialogStep {
    QString sTitle;
    QString sButton;
    int lIndex = 0;                          // the n-th button of that caption
    std::function<void(QWidget*)> fnBefore;  // told of the dialog just before the click
};

class CDialogScript {
public:
    QList<CDialogStep> listSteps;    // set with Run()
    QStringList listDone;            // "title|button" of each step taken
    QStringList listButtonsSeen;     // "title|button(off)" of each dialog the first time it was looked at

    explicit CDialogScript(CUiAnswerer& rAnswerer)
    {
        rAnswerer.fnModal = [this](QWidget* poModal) { Look(poModal); };
    }

    // Plays these steps; a dialog still open after lTimeoutMs is closed (and
    // "timed out: <title>" noted), so that a failing test cannot hang.
    void Run(const QList<CDialogStep>& listNewSteps, int lTimeoutMs = 60000)
    {
        listSteps = listNewSteps;
        listDone.clear();
        listButtonsSeen.clear();
        m_oDeadline.setRemainingTime(lTimeoutMs);
    }

    // The captions of the dialog's push buttons, "(off)" for disabled ones, hidden ones left out.
    static QStringList Buttons(QWidget* poDialog)
    {
        QStringList list;
        for (QAbstractButton* poButton : poDialog->findChildren<QAbstractButton*>()) {
            if (poButton->isVisibleTo(poDialog) && !poButton->inherits("QCheckBox"))
                list << poButton->text() + (poButton->isEnabled() ? QString() : QStringLiteral("(off)"));
        }
        return list;
    }

private:
    void Look(QWidget* poModal)
    {
        if (poModal != m_poLastSeen) {
            m_poLastSeen = poModal;
            listButtonsSeen << poModal->windowTitle() + QLatin1Char('|') + Buttons(poModal).join(QLatin1Char(','));
        }
        if (m_oDeadline.hasExpired()) {
            listDone << QStringLiteral("timed out: ") + poModal->windowTitle();
            poModal->close();
            return;
        }
        if (listSteps.isEmpty() || !poModal->windowTitle().startsWith(listSteps.first().sTitle))
            return;
        int lMatch = 0;
        for (QAbstractButton* poButton : poModal->findChildren<QAbstractButton*>()) {
            if (poButton->text() != listSteps.first().sButton || lMatch++ != listSteps.first().lIndex)
                continue;
            if (!poButton->isVisible() || !poButton->isEnabled())
                return;
            const CDialogStep stStep = listSteps.takeFirst();
            listDone << poModal->windowTitle() + QLatin1Char('|') + poButton->text();
            m_poLastSeen = nullptr;
            if (stStep.fnBefore)
                stStep.fnBefore(poModal);
            // Queued: a click that opens the next dialog must not run it inside
            // the answerer's timer, which would then stand still.
            QMetaObject::invokeMethod(poButton, "click", Qt::QueuedConnection);
            return;
        }
    }

    QWidget* m_poLastSeen = nullptr;
    QDeadlineTimer m_oDeadline{QDeadlineTimer::Forever};
};

#endif
