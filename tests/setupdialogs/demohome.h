// Test helper: a HOME of its own with a driver setup file installed from the
// demo fixtures, and the file's text afterwards.
#ifndef ZELM_DEMOHOME_H
#define ZELM_DEMOHOME_H

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "setupfile/setupfile.h"

class CDemoHome {
public:
    CDemoHome() : m_poDir(new QTemporaryDir)
    {
        qputenv("HOME", m_poDir->path().toLocal8Bit());
        qputenv("ZELM_SIM_STATE_DIR", (m_poDir->path() + QStringLiteral("/simstate")).toLocal8Bit());
    }
    QString Path() const { return m_poDir->path(); }

    static QByteArray Fixture(const QString& sName)
    {
        QFile oFile(QStringLiteral(ZELM_TEST_SOURCE_DIR "/tests/fixtures/demo/") + sName);
        if (!oFile.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(sName));
        return oFile.readAll();
    }
    // The setup file with this text.
    bool Install(const QByteArray& baText) const
    {
        QDir().mkpath(m_poDir->path() + QStringLiteral("/.zelm_drv"));
        QFile oFile(QString::fromStdString(SetupFilePath()));
        return oFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && oFile.write(baText) == baText.size();
    }
    static QByteArray Content()
    {
        QFile oFile(QString::fromStdString(SetupFilePath()));
        return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray("<no file>");
    }
    // A file with the sections "Demo Card # 01" up to lLast, each a plain Ny3 card.
    static QByteArray NumberedCards(int lLast)
    {
        QByteArray ba("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n");
        for (int n = 1; n <= lLast; ++n)
            ba += "\n[Demo Card # " + QByteArray::number(n).rightJustified(2, '0')
                  + "]\nType = 602130\nMemory = 512\nFeatures = 139\nDemoSyncGroup = 4294967295\n";
        return ba;
    }

private:
    std::unique_ptr<QTemporaryDir> m_poDir;
};

#endif
