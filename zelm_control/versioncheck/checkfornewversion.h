// The version check's frame: the start-up question, the request for the
// maker's version document and the dispatch of its result. What the document
// says and how it is shown is the subclass's.
#ifndef ZELM_CHECKFORNEWVERSION_H
#define ZELM_CHECKFORNEWVERSION_H

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// Path of the version document on the maker's web server.
#define VERSION_DOCUMENT_PATH "/dl/app_download_infos.xml"
// Property of a version reply that was cut off at the document size limit.
#define VERSION_REPLY_TRUNCATED "zelmTruncated"

// The result of the last check.
struct CHECKRESULT {
    bool bAutomatic = false;          // the running check is the silent one
    bool bDownloadRequested = false;  // the silent check's question was answered with Download
    bool bError = false;              // fetching or parsing the document failed
    bool bDataValid = false;          // false when parsing failed
    bool bUpdateAvailable = false;    // the document names a newer program or driver
    QString sErrorText;
};

class CheckForNewVersion : public QObject {
    Q_OBJECT

public:
    explicit CheckForNewVersion(QObject* poParent = nullptr);
    ~CheckForNewVersion() override;

    const CHECKRESULT& GetResult() const { return m_stResult; }
    bool IsCheckOnStart() const { return m_bCheckOnStart; }
    bool IsAskAtStart() const { return m_bAskAtStart; }

    // The transfer time-out of the version request in ms (20000; tests shorten it).
    void SetRequestTimeoutMs(int lMs) { m_lRequestTimeoutMs = lMs; }

    // Shows the new-version question; stores "ask again" from its check box.
    // Returns whether Download was pressed.
    bool AskForDownload(const QString& sText, bool bOfferDownload, const QString& sButtonText);

public slots:
    virtual void SaveSettings();
    virtual QString GetStartUpQuestion() = 0;
    virtual void ParseReply(QNetworkReply* poReply, CHECKRESULT* pstResult) = 0;
    virtual void ShowResult();

signals:
    void sigCheckOnStartChanged(bool bCheckOnStart);
    // A silent check failed, with the error text.
    void sigErrorOccurred(const QString& sErrorText);

public slots:
    void slDoStartUpCheck();
    void slCheckNewVersionAvailable();
    void slExecNewVersionCheck();
    void slSetCheckOnStart(bool bCheckOnStart);
    void slReplyFinished(QNetworkReply* poNetworkReply);

protected:
    // The widget the checker's dialogs belong to (its parent, when that is one).
    QWidget* ParentWidget() const;

    bool m_bAskAtStart = false;
    bool m_bCheckOnStart = true;
    CHECKRESULT m_stResult;
    QNetworkAccessManager* m_poNetworkManager = nullptr;

private:
    void StartRequest(bool bAutomatic);
    void EndRequest();

    QNetworkReply* m_poPendingReply = nullptr;
    bool m_bCursorOverridden = false;
    int m_lRequestTimeoutMs = 20000;
};

#endif
