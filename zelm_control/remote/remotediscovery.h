// Network discovery through the driver: the driver's discovery call runs as one
// task of the application's thread pool and writes the resource strings of the
// devices it found into result buffers this class owns; the end of a discovery
// asks every found device to identify itself and sorts the answers into the
// strings of the maker's devices with a card and the addresses of those
// without. No widgets: the caller shows the progress and the results, and
// learns of the task's end from the watcher's finished().
#ifndef ZELM_REMOTEDISCOVERY_H
#define ZELM_REMOTEDISCOVERY_H

#include <QFutureWatcher>
#include <QStringList>
#include <cstdint>
#include <vector>

// Result buffers of a discovery: REMOTE_DISCOVERY_COUNT strings of at most
// REMOTE_DISCOVERY_LEN bytes; an identification answer has REMOTE_IDN_LEN.
#define REMOTE_DISCOVERY_COUNT 50
#define REMOTE_DISCOVERY_LEN 50
#define REMOTE_IDN_LEN 256

class CRemoteDiscovery
{
public:
    CRemoteDiscovery();
    // Waits for a running task: it writes into the buffers and calls the library.
    ~CRemoteDiscovery();
    CRemoteDiscovery(const CRemoteDiscovery&) = delete;
    CRemoteDiscovery& operator=(const CRemoteDiscovery&) = delete;

    // Its finished() comes in the GUI thread once the task of Start has returned.
    const QFutureWatcher<uint32_t>* Watcher() const { return m_poDiscoveryWatcher; }
    // The pointers to the result buffers of the discovery started last; null
    // from its end (and before the first start).
    const char* const* Buffers() const { return m_vecPointers.empty() ? nullptr : m_vecPointers.data(); }

    // Zero-filled result buffers, the driver's log level lLogLevel, and the
    // discovery call as a task; it returns at once. The results of a
    // discovery that was not finished are dropped (after its task returned).
    void Start(int32_t lLogLevel);
    // Blocks until a running task has returned; the buffers stay for Finish.
    void WaitForTask();
    // Completes the discovery whose task has returned: asks every device of
    // it to identify itself, appends to rlistVISA the string of each of the
    // maker's devices with a card that rlistVISA does not hold yet, and to
    // rlistNoCard the address of each of the maker's devices without a card
    // (each once), both in buffer order. A string that is no valid resource
    // string is skipped with a line on the error output. Frees the buffers
    // and sets the driver's log level to 0. False, and nothing done, when no
    // started discovery has buffers.
    bool Finish(QStringList& rlistVISA, QStringList& rlistNoCard);
    // Waits for a running task and frees the buffers.
    void FreeBuffers();

private:
    QFutureWatcher<uint32_t>* const m_poDiscoveryWatcher;
    std::vector<std::vector<char>> m_vecDiscoveryVISA;   // the result buffers
    std::vector<char*> m_vecPointers;                   // ... as the driver takes them
};

#endif
