/*
 * Reads, writes and checks the driver's logging settings; the Support tab supplies the widgets and
 * the questions to the user. ReadDebugSection() fills a DEBUGSECTION whose level LimitLogLevel()
 * then bounds, a chosen folder passes WithTrailingSlash() before CheckLogPath(), and
 * PlanLogChange() compares new values with the current ones before WriteDebugSection() runs. The
 * functions keep no state of their own.
 */
#include "mainwindow/supportsettings.h"

#include "setupfile/setupfile.h"

#include <QSettings>

bool ReadDebugSection(DEBUGSECTION& rst, int32_t lDefaultLevel)
{
    char szPath[DEBUG_LOGPATH_BUFFER] = {};
    uint32_t dwLevel = 0;
    uint32_t dwAppend = 0;
    bool bOk = SetupSectionExists(DEBUG_SECTION, true);
    // The call stands left of && so that an earlier failure cannot skip it.
    bOk = SetupReadString(DEBUG_SECTION, DEBUG_KEY_LOGPATH, szPath, sizeof(szPath), DEBUG_LOGPATH_DEFAULT, true)
          && bOk;
    bOk = SetupReadInt(DEBUG_SECTION, DEBUG_KEY_LOGLEVEL, &dwLevel, static_cast<uint32_t>(lDefaultLevel), true)
          && bOk;
    bOk = SetupReadInt(DEBUG_SECTION, DEBUG_KEY_LOGAPPEND, &dwAppend, 0, true) && bOk;
    if (!bOk)
        return false;
    szPath[sizeof(szPath) - 1] = '\0';
    rst.sLogPath = QString::fromLocal8Bit(szPath);
    rst.lLogLevel = static_cast<int32_t>(dwLevel);
    rst.lLogAppend = static_cast<int32_t>(dwAppend);
    return true;
}

bool WriteDebugSection(int32_t lLevel, const QString& sLogPath, bool bAppend)
{
    const QByteArray oPath = sLogPath.toLocal8Bit();
    bool bOk = SetupSectionExists(DEBUG_SECTION, true);
    bOk = SetupWriteInt(DEBUG_SECTION, DEBUG_KEY_LOGLEVEL, static_cast<uint32_t>(lLevel), true) && bOk;
    bOk = SetupWriteString(DEBUG_SECTION, DEBUG_KEY_LOGPATH, oPath.constData(), true) && bOk;
    bOk = SetupWriteInt(DEBUG_SECTION, DEBUG_KEY_LOGAPPEND, bAppend ? 1u : 0u, true) && bOk;
    return bOk;
}

int32_t LimitLogLevel(int32_t lLevel, bool bInternalLevels)
{
    const int32_t lMax = bInternalLevels ? LOGLEVEL_MAX_INTERNAL : LOGLEVEL_MAX_PUBLIC;
    if (lLevel < 0)
        return 0;
    return lLevel > lMax ? lMax : lLevel;
}

QStringList InternalLogLevelTexts()
{
    // The order counts: LoadSupportSettings() appends entry 0 as level 4, entry 1 as level 5 and
    // entry 2 as level 6.
    return {QStringLiteral("INTERNAL: Log all, plus calibration infos"),
            QStringLiteral("INTERNAL: Log all, plus test messages"),
            QStringLiteral("INTERNAL: Log all, plus kernel communication")};
}

bool InternalLogLevelsEnabled()
{
    QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    return oSettings.value(QStringLiteral("Debug"), false).toBool();
}

QString WithTrailingSlash(const QString& sFolder)
{
    if (sFolder.endsWith(QLatin1Char('/')))
        return sFolder;
    return sFolder + QLatin1Char('/');
}

LOGPATHCHECK CheckLogPath(const QString& sFolder)
{
    if (sFolder.size() > LOGPATH_MAX_CHARS)
        return LOGPATH_TOO_LONG;
    for (const QChar c : sFolder) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return LOGPATH_BAD_CHARACTER;
    }
    // Counted in encoded bytes, not characters: "/tmp/" needs 7 for the key, 3 for " = " and 5 for
    // the path, 15 in all.
    const int lEntryLength = static_cast<int>(sizeof(DEBUG_KEY_LOGPATH) - 1) + 3 + sFolder.toLocal8Bit().size();
    return lEntryLength <= SETUP_MAX_LINE ? LOGPATH_OK : LOGPATH_TOO_LONG;
}

LOGCHANGE PlanLogChange(int32_t lLevel, bool bAppend, bool bNoVJLog, int32_t lStoredAppend,
                        int32_t lCurrentLevel, bool bCurrentNoVJLog)
{
    LOGCHANGE st;
    st.bAskAppend = bAppend && (lStoredAppend == 0) && lLevel > 0;
    // Only level 3 itself asks: going from 3 to 5 does not, going from 5 back to 3 does.
    st.bAskAllMessages = lLevel != lCurrentLevel && lLevel == LOGLEVEL_ALL_CALLS;
    st.bRestartHint = bNoVJLog != bCurrentNoVJLog;
    return st;
}
