#include "remote/remotediscovery.h"

#include <QtConcurrent/QtConcurrentRun>

#include "binding/drvlib.h"
#include "program/messagebox.h"
#include "remote/visaresource.h"

namespace {

// The driver's time-out for one discovery.
const uint32_t kDiscoveryTimeoutMs = 5000;

// lCount zero-filled buffers of lSize bytes each.
std::vector<std::vector<char>> NewBuffers(int lCount, int lSize)
{
    return std::vector<std::vector<char>>(static_cast<size_t>(lCount), std::vector<char>(static_cast<size_t>(lSize)));
}

std::vector<char*> PointersTo(std::vector<std::vector<char>>& rvecBuffers)
{
    std::vector<char*> vecPointers;
    for (std::vector<char>& rvecBuffer : rvecBuffers)
        vecPointers.push_back(rvecBuffer.data());
    return vecPointers;
}

void Skipped(const QByteArray& sVISA, const QString& sWhy)
{
    WriteErrorLine("discovered device \"%s\" skipped: the string %s", sVISA.toPercentEncoding(":[]/").constData(),
                   sWhy.toLocal8Bit().constData());
}

} // namespace

CRemoteDiscovery::CRemoteDiscovery()
    : m_poDiscoveryWatcher(new QFutureWatcher<uint32_t>())
{
}

CRemoteDiscovery::~CRemoteDiscovery()
{
    FreeBuffers();
    delete m_poDiscoveryWatcher;
}

void CRemoteDiscovery::WaitForTask()
{
    m_poDiscoveryWatcher->waitForFinished();
}

void CRemoteDiscovery::FreeBuffers()
{
    WaitForTask();
    m_vecPointers.clear();
    m_vecDiscoveryVISA.clear();
}

void CRemoteDiscovery::Start(int32_t lLogLevel)
{
    FreeBuffers();
    m_vecDiscoveryVISA = NewBuffers(REMOTE_DISCOVERY_COUNT, REMOTE_DISCOVERY_LEN);
    m_vecPointers = PointersTo(m_vecDiscoveryVISA);

    DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, lLogLevel);
    // Buffers and pointers stay until the task has returned (FreeBuffers waits for it).
    char** ppszBuffers = m_vecPointers.data();
    m_poDiscoveryWatcher->setFuture(QtConcurrent::run([ppszBuffers]() -> uint32_t {
        return DrvLib_dwDiscovery(ppszBuffers, REMOTE_DISCOVERY_COUNT, REMOTE_DISCOVERY_LEN, kDiscoveryTimeoutMs);
    }));
}

bool CRemoteDiscovery::Finish(QStringList& rlistVISA, QStringList& rlistNoCard)
{
    if (m_vecPointers.empty())
        return false;
    WaitForTask();

    std::vector<std::vector<char>> vecAnswers = NewBuffers(REMOTE_DISCOVERY_COUNT, REMOTE_IDN_LEN);
    std::vector<char*> vecAnswerPointers = PointersTo(vecAnswers);
    DrvLib_dwSendIDNRequest(vecAnswerPointers.data(), REMOTE_DISCOVERY_COUNT, REMOTE_IDN_LEN);

    for (int i = 0; i < REMOTE_DISCOVERY_COUNT; ++i) {
        const IDNKIND eKind = ClassifyIdnAnswer(BoundedText(vecAnswerPointers[i], REMOTE_IDN_LEN));
        if (eKind == IDN_IGNORE)
            continue;
        const QByteArray sVISA = BoundedText(m_vecPointers[i], REMOTE_DISCOVERY_LEN);
        VISARESOURCE stResource;
        QString sWhy;
        if (!ParseVisaResource(sVISA, &stResource, &sWhy)) {
            Skipped(sVISA, sWhy);
            continue;
        }
        if (eKind == IDN_NOCARD) {
            const QString sAddress = QString::fromLatin1(stResource.sAddress);
            if (!rlistNoCard.contains(sAddress))
                rlistNoCard.append(sAddress);
            continue;
        }
        // A device the driver reports twice is opened once.
        const QString sString = QString::fromLatin1(sVISA);
        if (!rlistVISA.contains(sString))
            rlistVISA.append(sString);
    }

    FreeBuffers();
    DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, 0);
    return true;
}
