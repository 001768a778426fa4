// Runs this benchmark again as a child process against the stand-in driver
// with an inventory of its own (one simulated card configuration per child).
#ifndef ZELM_BENCHCHILD_H
#define ZELM_BENCHCHILD_H

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

// The child's standard output; false when it failed. Its stderr is passed on.
inline bool RunBenchChild(const QString& sConfig, const QString& sHome, const QStringList& listArgs,
                          QByteArray& rbaOutput)
{
    QProcess oChild;
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert("LD_LIBRARY_PATH", ZELM_SIMDRIVER_DIR);
    oEnv.insert("ZELM_SIM_CONFIG", sConfig);
    oEnv.insert("HOME", sHome);
    oEnv.insert("ZELM_SIM_STATE_DIR", sHome + "/simstate");
    oChild.setProcessEnvironment(oEnv);
    oChild.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    oChild.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + listArgs);
    if (!oChild.waitForFinished(-1) || oChild.exitStatus() != QProcess::NormalExit || oChild.exitCode() != 0)
        return false;
    rbaOutput = oChild.readAllStandardOutput();
    return true;
}

#endif
