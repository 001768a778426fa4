#include "program/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// Read end [0] for the notifier, write end [1] for the handler. Made once and
// kept open for the life of the process, so a handler that runs late never
// writes into a descriptor that was closed and given to something else.
int s_alPipe[2] = {-1, -1};
bool s_bActive = false;
bool s_bReceivedAny = false;
struct sigaction s_astPrevious[3];

// Runs on whichever thread the signal hits: only async-signal-safe calls.
extern "C" void OnQuitSignal(int lSignal)
{
    const int lSavedErrno = errno;
    const unsigned char byNumber = static_cast<unsigned char>(lSignal);
    // Non-blocking: with the pipe full a quit is pending anyway.
    const ssize_t n = write(s_alPipe[1], &byNumber, 1);
    (void)n;
    errno = lSavedErrno;
}

} // namespace

CQuitSignals::CQuitSignals(QObject* poParent) : QObject(poParent)
{
    if (s_bActive) {
        fprintf(stderr, "ZelMControl: quit signals are handled elsewhere already\n");
        return;
    }
    if (s_alPipe[0] < 0 && pipe2(s_alPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "ZelMControl: quit signals are not handled (%s)\n", strerror(errno));
        s_alPipe[0] = s_alPipe[1] = -1;
        return;
    }
    s_bActive = true;
    m_poNotifier = new QSocketNotifier(s_alPipe[0], QSocketNotifier::Read, this);
    connect(m_poNotifier, &QSocketNotifier::activated, this, [this] { ReadPipe(); });

    struct sigaction stAction = {};
    stAction.sa_handler = OnQuitSignal;
    sigemptyset(&stAction.sa_mask);
    stAction.sa_flags = SA_RESTART;   // the program's own system calls go on undisturbed
    for (int i = 0; i < 3; ++i) {
        struct sigaction stCurrent = {};
        if (sigaction(kSignals[i], nullptr, &stCurrent) != 0 || stCurrent.sa_handler == SIG_IGN)
            continue;
        m_abInstalled[i] = sigaction(kSignals[i], &stAction, &s_astPrevious[i]) == 0;
    }
}

CQuitSignals::~CQuitSignals()
{
    for (int i = 0; i < 3; ++i) {
        if (m_abInstalled[i])
            sigaction(kSignals[i], &s_astPrevious[i], nullptr);
    }
    if (!m_poNotifier)
        return;
    delete m_poNotifier;
    m_poNotifier = nullptr;
    // What is left belongs to this instance; a later one starts empty.
    unsigned char abyNumbers[16];
    while (read(s_alPipe[0], abyNumbers, sizeof(abyNumbers)) > 0) {
    }
    s_bActive = false;
}

bool CQuitSignals::QuitSignalReceived()
{
    return s_bReceivedAny;
}

void CQuitSignals::ReadPipe()
{
    unsigned char abyNumbers[16];
    ssize_t n;
    while ((n = read(s_alPipe[0], abyNumbers, sizeof(abyNumbers))) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0 && m_lReceived == 0)
            m_lReceived = abyNumbers[0];
    }
    if (m_lReceived == 0)
        return;
    s_bReceivedAny = true;
    // Every running event loop ends (a modal job or box first, then the main
    // one); main returns this code once it is back.
    QCoreApplication::exit(ExitCodeFor(m_lReceived));
}
