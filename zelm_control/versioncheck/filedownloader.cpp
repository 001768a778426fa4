#include "versioncheck/filedownloader.h"

#include "versioncheck/httpsrequest.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_lInactivityTimeoutMs{10000};

// A Content-Length as the server sent it: decimal digits only (blanks around
// them aside) of a number that fits a signed 64-bit value. Qt's own reading
// of the header takes "-1" for a length and an overflowing one for none.
bool ParseContentLength(const QByteArray& baRaw, qint64* pllLength)
{
    const QByteArray ba = baRaw.trimmed();
    if (ba.isEmpty() || !std::all_of(ba.begin(), ba.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool bOk = false;
    *pllLength = ba.toLongLong(&bOk, 10);
    return bOk;
}

} // namespace

void FileDownloader::SetInactivityTimeoutMs(int lMs)
{
    g_lInactivityTimeoutMs.store(lMs > 0 ? lMs : 10000);
}

int FileDownloader::InactivityTimeoutMs()
{
    return g_lInactivityTimeoutMs.load();
}

FileDownloader::FileDownloader(int lId, const QUrl& oUrl, QObject* poParent) : QObject(poParent), m_lId(lId)
{
    m_poTimer = new QTimer(this);
    m_poTimer->setSingleShot(true);
    connect(m_poTimer, SIGNAL(timeout()), this, SLOT(slTimeout()));
    m_poManager = new QNetworkAccessManager(this);
    connect(m_poManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(slFileDownloaded(QNetworkReply*)));

    if (!IsHttpsUrl(oUrl)) {
        // Reported through the event loop like any other end of a download.
        m_lError = QNetworkReply::ProtocolUnknownError;
        QTimer::singleShot(0, this, [this]() { FinishWithoutRequest(); });
        return;
    }
    m_poReply = m_poManager->get(MakeHttpsRequest(oUrl));
    connect(m_poReply, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(slDownloadProgress(qint64,qint64)));
    connect(m_poReply, &QNetworkReply::readyRead, this, &FileDownloader::slReadyRead);
    // Also a server that never sends a byte ends: Qt may report the progress
    // of a small body only at its end, so the first report can be the last.
    m_poTimer->start(InactivityTimeoutMs());
}

FileDownloader::~FileDownloader()
{
    // The manager (a child) takes a running reply with it.
    if (m_poReply)
        m_poReply->disconnect(this);
}

void FileDownloader::FinishWithoutRequest()
{
    m_bFinished = true;
    emit sigDownloaded(m_lId);
}

void FileDownloader::slReadyRead()
{
    if (!m_poReply)
        return;
    if (m_poSink) {
        static const qint64 s_llChunk = 256 * 1024;
        QByteArray baChunk;
        while (m_poReply->bytesAvailable() > 0 && !m_bSinkFailed) {
            baChunk = m_poReply->read(s_llChunk);
            if (m_poSink->write(baChunk) != baChunk.size()) {
                m_bSinkFailed = true;
                m_poReply->abort();
                return;
            }
            m_llReceived += baChunk.size();
        }
        return;
    }
    // Taken as it arrives: the reply's buffer stays small, and the body is
    // assembled once, in place.
    if (m_baData.isEmpty()) {
        const qint64 llTotal = m_poReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (llTotal > 0 && llTotal < (qint64(1) << 31) - 1)
            m_baData.reserve(static_cast<int>(llTotal));
    }
    const qint64 llAvailable = m_poReply->bytesAvailable();
    if (llAvailable <= 0)
        return;
    if (m_baData.size() + llAvailable > (qint64(1) << 31) - 64) {
        // More than a QByteArray holds: the download cannot succeed.
        m_poReply->abort();
        return;
    }
    const int lOld = m_baData.size();
    m_baData.resize(lOld + static_cast<int>(llAvailable));
    const qint64 llRead = m_poReply->read(m_baData.data() + lOld, llAvailable);
    m_baData.resize(lOld + static_cast<int>(llRead > 0 ? llRead : 0));
    m_llReceived = m_baData.size();
}

void FileDownloader::slDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    emit sigDownloadProgress(m_lId, static_cast<int>(bytesReceived / 1024), static_cast<int>(bytesTotal / 1024));
    // Runs until the reply has finished, also without a known total.
    if (!m_bFinished)
        m_poTimer->start(InactivityTimeoutMs());
}

void FileDownloader::slTimeout()
{
    if (m_poReply && !m_bFinished)
        m_poReply->abort();
}

void FileDownloader::slFileDownloaded(QNetworkReply* pReply)
{
    if (pReply != m_poReply)
        return;
    m_bFinished = true;
    m_poTimer->stop();
    slReadyRead();
    m_lError = static_cast<int32_t>(pReply->error());
    const int lStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A length that is announced must be one, and the body must reach it.
    qint64 llLength = -1;
    const bool bLengthOk = !pReply->hasRawHeader("Content-Length")
                           || ParseContentLength(pReply->rawHeader("Content-Length"), &llLength);
    const bool bWhole = bLengthOk && m_llReceived >= llLength;
    m_bComplete = m_lError == 0 && !m_bSinkFailed && lStatus == 200 && IsHttpsUrl(pReply->url()) && bWhole;
    if (!m_bComplete)
        m_baData.clear();
    m_poReply = nullptr;
    pReply->deleteLater();
    emit sigDownloaded(m_lId);
}
