// Turns SIGTERM, SIGINT and SIGHUP (a script's time-out, Ctrl+C in the
// terminal, the end of the session) into the program's normal quit. The
// handler only writes the signal number into a pipe; a socket notifier reads
// it in the GUI thread and ends the event loops there, so main returns and the
// main dialog's destructor puts back what the start changed (the device
// mapping switch of the driver setup file).
#ifndef ZELM_QUITSIGNALS_H
#define ZELM_QUITSIGNALS_H

#include <QObject>

class QSocketNotifier;

// No signals or slots of its own: the notifier is connected to a lambda.
class CQuitSignals : public QObject {
public:
    // Installs the handlers; one instance per process. A signal that is
    // ignored when the program starts (nohup, a background job) stays ignored.
    explicit CQuitSignals(QObject* poParent = nullptr);
    // Puts the previous handlers back.
    ~CQuitSignals() override;

    // The first quit signal that was handled, 0 while none was.
    int ReceivedSignal() const { return m_lReceived; }
    // True once any instance has handled a quit signal in this process: the
    // program is ending and nobody answers a question any more.
    static bool QuitSignalReceived();
    // Exit code of a run ended by lSignal (as a shell reports it, 128 + number).
    static int ExitCodeFor(int lSignal) { return 128 + lSignal; }

private:
    void ReadPipe();

    QSocketNotifier* m_poNotifier = nullptr;
    int m_lReceived = 0;
    bool m_abInstalled[3] = {false, false, false};
};

#endif
