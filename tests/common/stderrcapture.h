// Test helper: catches what this process writes on its error output between
// construction and Stop() (or destruction) in a file of its own. The file lies
// in the working folder under a name, so that what a crash printed (a
// sanitizer's report) stays there to be read.
#ifndef ZELM_STDERRCAPTURE_H
#define ZELM_STDERRCAPTURE_H

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

class CStderrCapture {
public:
    CStderrCapture() : m_oFile(QStringLiteral("stderr-XXXXXX.txt"))
    {
        if (!m_oFile.open() || m_oFile.fileName().isEmpty())
            qFatal("no file for the error output");
        fflush(stderr);
        m_hSaved = dup(STDERR_FILENO);
        dup2(m_oFile.handle(), STDERR_FILENO);
    }
    ~CStderrCapture() { Stop(); }
    CStderrCapture(const CStderrCapture&) = delete;
    CStderrCapture& operator=(const CStderrCapture&) = delete;

    // Gives the error output back; returns what was written to it.
    QByteArray Stop()
    {
        if (m_hSaved >= 0) {
            fflush(stderr);
            dup2(m_hSaved, STDERR_FILENO);
            close(m_hSaved);
            m_hSaved = -1;
            QFile oRead(m_oFile.fileName());
            m_baText = oRead.open(QIODevice::ReadOnly) ? oRead.readAll() : QByteArray();
        }
        return m_baText;
    }

private:
    QTemporaryFile m_oFile;
    int m_hSaved = -1;
    QByteArray m_baText;
};

#endif
