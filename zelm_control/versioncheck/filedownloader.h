// One HTTPS GET whose body is kept in memory. A download that shows no
// progress for the inactivity time (from the request on, until the reply has
// finished) is aborted.
#ifndef ZELM_FILEDOWNLOADER_H
#define ZELM_FILEDOWNLOADER_H

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <cstdint>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class FileDownloader : public QObject {
    Q_OBJECT

public:
    // Starts the download at once; an address that is not https with a host
    // ends at once with an error.
    FileDownloader(int lId, const QUrl& oUrl, QObject* poParent = nullptr);
    ~FileDownloader() override;

    // The download has finished with the whole body of a 200 answer over
    // https, without error and not shorter than announced (an announced
    // length that is no non-negative 64-bit decimal fails it).
    bool IsComplete() const { return m_bComplete; }
    // The reply's network error code (0 none; also 0 for a short body or a
    // status other than 200, which only IsComplete tells).
    int GetError() const { return m_lError; }
    // The body (shared, not copied); empty when it went to a sink.
    QByteArray GetData() const { return m_baData; }

    // Writes the body into poSink as it arrives instead of keeping it
    // (set before the event loop runs; the sink stays the caller's). A failed
    // write aborts the download, which then is not complete.
    void SetSink(QIODevice* poSink) { m_poSink = poSink; }

    // Inactivity time in ms for every downloader made afterwards (10000;
    // tests shorten it).
    static void SetInactivityTimeoutMs(int lMs);
    static int InactivityTimeoutMs();

signals:
    void sigDownloaded(int lId);
    void sigDownloadProgress(int lId, int lKBytesReceived, int lKBytesTotal);

public slots:
    void slTimeout();
    void slFileDownloaded(QNetworkReply* pReply);
    void slDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    void slReadyRead();
    void FinishWithoutRequest();

    int32_t m_lId = 0;
    bool m_bComplete = false;
    int32_t m_lError = 0;
    bool m_bFinished = false;
    QByteArray m_baData;
    QIODevice* m_poSink = nullptr;
    qint64 m_llReceived = 0;       // body bytes taken, kept or written
    bool m_bSinkFailed = false;
    QTimer* m_poTimer = nullptr;
    QNetworkAccessManager* m_poManager = nullptr;
    QNetworkReply* m_poReply = nullptr;
};

#endif
