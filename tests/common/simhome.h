// Test helper: a home of its own for a test that runs the stand-in driver
// without the main dialog. It is a temporary folder that HOME, the stand-in's
// state folder and its call trace point into; it writes the inventory the
// stand-in presents and the driver setup file, reads the trace back and tells
// which card handles the trace leaves open.
#ifndef ZELM_SIMHOME_H
#define ZELM_SIMHOME_H

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include "setupfile/setupfile.h"

class CSimHome {
public:
    CSimHome()
    {
        if (!m_oDir.isValid())
            return;
        qputenv("HOME", m_oDir.path().toLocal8Bit());
        qputenv("ZELM_SIM_STATE_DIR", FilePath(QStringLiteral("simstate")).toLocal8Bit());
        qputenv("ZELM_SIM_TRACE", TracePath().toLocal8Bit());
    }
    CSimHome(const CSimHome&) = delete;
    CSimHome& operator=(const CSimHome&) = delete;

    bool IsValid() const { return m_oDir.isValid(); }
    QString FilePath(const QString& sName) const { return m_oDir.filePath(sName); }
    QString TracePath() const { return FilePath(QStringLiteral("trace.txt")); }

    // The inventory of the next load of the driver; false when it cannot be written.
    bool WriteInventory(const QByteArray& baInventory) const
    {
        const QString sPath = FilePath(QStringLiteral("inventory.conf"));
        if (!WriteFile(sPath, baInventory))
            return false;
        qputenv("ZELM_SIM_CONFIG", sPath.toLocal8Bit());
        return true;
    }
    // The driver setup file below this home.
    bool WriteSetup(const QByteArray& baSetup) const
    {
        return QDir().mkpath(FilePath(QStringLiteral(".zelm_drv")))
               && WriteFile(QString::fromStdString(SetupFilePath()), baSetup);
    }

    QStringList TraceLines() const
    {
        QFile oFile(TracePath());
        if (!oFile.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromLatin1(oFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // What the GUI thread's lines say of the handles: those opened and not
    // closed again, and how many were opened. A close of a handle that is not
    // open goes into rlistStrayCloses.
    static QSet<QString> OpenHandles(const QStringList& listLines, int& rlOpened, QStringList& rlistStrayCloses)
    {
        QSet<QString> setOpen;
        const QRegularExpression oOpened(QStringLiteral("^t1 zelm_hOpen name=\"[^\"]*\" -> h=([1-9][0-9]*)$"));
        const QRegularExpression oClosed(QStringLiteral("^t1 zelm_vClose h=([0-9]+)$"));
        rlOpened = 0;
        for (const QString& sLine : listLines) {
            const QRegularExpressionMatch oOpen = oOpened.match(sLine);
            if (oOpen.hasMatch()) {
                setOpen.insert(oOpen.captured(1));
                ++rlOpened;
            }
            const QRegularExpressionMatch oClose = oClosed.match(sLine);
            if (oClose.hasMatch() && !setOpen.remove(oClose.captured(1)))
                rlistStrayCloses << sLine;
        }
        return setOpen;
    }

private:
    static bool WriteFile(const QString& sPath, const QByteArray& baText)
    {
        QFile oFile(sPath);
        return oFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && oFile.write(baText) == baText.size();
    }

    QTemporaryDir m_oDir;
};

#endif
