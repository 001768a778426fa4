// The driver's logging settings behind the Support tab: the setup file's
// section "Debug" (read by the driver library itself) and the rules the tab
// follows. No widgets here.
#ifndef ZELM_SUPPORTSETTINGS_H
#define ZELM_SUPPORTSETTINGS_H

#include <QString>
#include <QStringList>
#include <cstdint>

#define DEBUG_SECTION        "Debug"
#define DEBUG_KEY_LOGLEVEL   "LogLevel"
#define DEBUG_KEY_LOGPATH    "LogPath"
#define DEBUG_KEY_LOGAPPEND  "LogAppend"
#define DEBUG_LOGPATH_DEFAULT "/tmp/"
#define DRIVER_LOG_FILE_NAME "zelmdrv_debug.txt"
#define DEBUG_LOGPATH_BUFFER 237     // bytes read for "LogPath", terminating zero included
#define LOGPATH_MAX_CHARS    256     // longest folder the path choice accepts

// Log levels: 0..3 for everybody, 4..6 internal ones behind the "Debug" setting.
#define LOGLEVEL_ALL_CALLS     3
#define LOGLEVEL_MAX_PUBLIC    3
#define LOGLEVEL_MAX_INTERNAL  6

struct DEBUGSECTION {
    int32_t lLogLevel = 0;
    QString sLogPath;
    int32_t lLogAppend = 0;
};

// Reads the section, creating what is missing (the section, "LogPath" with
// "/tmp/", "LogLevel" with lDefaultLevel, "LogAppend" with 0). Every read is
// made even when an earlier one failed; false when any failed, and rst is then
// left as it was.
bool ReadDebugSection(DEBUGSECTION& rst, int32_t lDefaultLevel);

// Writes level, path (local 8-bit encoding) and append flag, creating the
// section and keys when missing. Every write is made; false when any failed.
bool WriteDebugSection(int32_t lLevel, const QString& sLogPath, bool bAppend);

// Negative levels become 0; the top is 6 with the internal levels, else 3.
int32_t LimitLogLevel(int32_t lLevel, bool bInternalLevels);

// Texts of the internal levels 4, 5 and 6 in the log-level choice.
QStringList InternalLogLevelTexts();

// The "Debug" setting of the named store (missing: false): offer the internal levels.
bool InternalLogLevelsEnabled();

// The chosen folder with a trailing "/".
QString WithTrailingSlash(const QString& sFolder);

// Whether a chosen folder can be stored as the log path.
enum LOGPATHCHECK {
    LOGPATH_OK,
    LOGPATH_TOO_LONG,      // over 256 characters, or "LogPath = " + path over the setup file's line length
    LOGPATH_BAD_CHARACTER  // a control character, which the setup file cannot hold
};
LOGPATHCHECK CheckLogPath(const QString& sFolder);

// What a change on the tab asks or tells before it is written.
struct LOGCHANGE {
    bool bAskAppend = false;        // append newly switched on while logging
    bool bAskAllMessages = false;   // level 3 newly chosen
    bool bRestartHint = false;      // "do not log this program" changed
};

LOGCHANGE PlanLogChange(int32_t lLevel, bool bAppend, bool bNoVJLog, int32_t lStoredAppend,
                        int32_t lCurrentLevel, bool bCurrentNoVJLog);

#endif
