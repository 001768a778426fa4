#include "setupfile/setupfile.h"

#include "system/debuglog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// How the file is worked on: every operation reads the whole file once, makes
// its change in memory and, when something changed, writes the new text to a
// temporary file beside it that then replaces the file by rename(). So each
// operation costs time linear in the file's size, a reader (the driver
// library) never sees a half-written file, and a failed write leaves the old
// file as it was. Only when the directory takes no new file is the file
// rewritten in place; that path first reserves the new length, so that it
// either completes or puts the old bytes back.
//
// Each operation holds an advisory lock (flock) on the setup directory from
// before its read to after its write, so that two processes (two instances of
// the program, or the program beside the driver) never lose each other's
// updates. The directory is locked rather than the file, because a commit
// replaces the file by another one. A writer that takes no lock is not kept
// out, but works on the file as before.

namespace {

const char* const SETUP_HEADER_LINE1 = "zelm driver setup file - no manual modifications allowed!\n";
const char* const SETUP_HEADER_LINE2 =
    "(c) Korvanex GmbH - written by the zelm driver and its tools, keep it as it is\n";

// Operations of this process run one after the other (the stand-in driver
// may reach the file from another thread).
std::mutex g_oSetupMutex;

// One line as the file is read: up to a line feed, at most SETUP_MAX_LINE
// characters; the rest of a longer line is the next line.
struct SETUPLINE {
    size_t dwStart = 0;  // first character
    size_t dwLen = 0;    // characters without the line feed
    size_t dwNext = 0;   // where the next line starts
};

bool ReadLineAt(const std::string& sText, size_t dwPos, SETUPLINE* pstLine)
{
    if (dwPos >= sText.size())
        return false;
    const size_t dwLimit = dwPos + SETUP_MAX_LINE < sText.size() ? dwPos + SETUP_MAX_LINE : sText.size();
    size_t dwEnd = dwPos;
    while (dwEnd < dwLimit && sText[dwEnd] != '\n')
        ++dwEnd;
    pstLine->dwStart = dwPos;
    pstLine->dwLen = dwEnd - dwPos;
    // A line feed right behind the characters ends this line (also after a
    // line cut at the limit, which would otherwise leave an empty line).
    pstLine->dwNext = (dwEnd < sText.size() && sText[dwEnd] == '\n') ? dwEnd + 1 : dwEnd;
    return true;
}

bool IsHeader(const std::string& sText, const SETUPLINE& stLine)
{
    return stLine.dwLen > 0 && sText[stLine.dwStart] == '[';
}

// The name of a header line is the text after "[" up to the first "]" (or
// the line's end); *pdwLen receives its length.
const char* HeaderName(const std::string& sText, const SETUPLINE& stLine, size_t* pdwLen)
{
    const char* pcName = sText.data() + stLine.dwStart + 1;
    const size_t dwRest = stLine.dwLen - 1;
    const void* pvClose = memchr(pcName, ']', dwRest);
    *pdwLen = pvClose != nullptr ? static_cast<size_t>(static_cast<const char*>(pvClose) - pcName) : dwRest;
    return pcName;
}

// "[" name "]", as a header line has it.
std::string Bracketed(const char* pcName, size_t dwLen)
{
    return "[" + std::string(pcName, dwLen) + "]";
}

// The empty section name stands for the first header.
bool HeaderMatches(const std::string& sText, const SETUPLINE& stLine, const char* pszSection)
{
    const size_t dwNameLen = strlen(pszSection);
    if (dwNameLen == 0)
        return true;
    size_t dwLen = 0;
    const char* pcName = HeaderName(sText, stLine, &dwLen);
    return dwLen == dwNameLen && memcmp(pcName, pszSection, dwNameLen) == 0;
}

// The name of an entry line is the text before its first " = " (the whole
// line when it has none); the value starts right after the " = ".
bool EntryMatches(const std::string& sText, const SETUPLINE& stLine, const char* pszKey, size_t* pdwValueStart)
{
    const size_t dwKeyLen = strlen(pszKey);
    if (stLine.dwLen < dwKeyLen || memcmp(sText.data() + stLine.dwStart, pszKey, dwKeyLen) != 0)
        return false;
    const char* pcLine = sText.data() + stLine.dwStart;
    size_t dwNameLen = stLine.dwLen;
    for (size_t i = 0; i + 3 <= stLine.dwLen; ++i) {
        if (pcLine[i] == ' ' && pcLine[i + 1] == '=' && pcLine[i + 2] == ' ') {
            dwNameLen = i;
            break;
        }
    }
    if (dwNameLen != dwKeyLen)
        return false;
    *pdwValueStart = stLine.dwStart + (dwKeyLen + 3 <= stLine.dwLen ? dwKeyLen + 3 : stLine.dwLen);
    return true;
}

bool HasControlChar(const char* psz)
{
    for (; *psz != '\0'; ++psz) {
        const unsigned char c = static_cast<unsigned char>(*psz);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// A section name that can be written as a header and found again.
bool IsWritableSectionName(const char* pszSection)
{
    const size_t dwLen = strlen(pszSection);
    return dwLen + 2 <= SETUP_MAX_LINE && strchr(pszSection, ']') == nullptr && !HasControlChar(pszSection);
}

// A key that can be written as an entry and found again: its entry line must
// split at the " = " right behind the key, so the key neither holds " = " nor
// ends with " =" (which would put the line's first " = " inside the key).
bool IsUsableKey(const char* pszKey)
{
    const size_t dwLen = strlen(pszKey);
    return dwLen > 0 && pszKey[0] != '[' && strstr(pszKey, " = ") == nullptr
        && !(dwLen >= 2 && pszKey[dwLen - 2] == ' ' && pszKey[dwLen - 1] == '=') && !HasControlChar(pszKey);
}

// The entry line "key = value\n"; false when it cannot be stored as one line.
bool FormatEntry(const char* pszKey, const char* pszValue, std::string* psLine)
{
    if (!IsUsableKey(pszKey) || HasControlChar(pszValue))
        return false;
    const size_t dwLen = strlen(pszKey) + 3 + strlen(pszValue);
    if (dwLen > SETUP_MAX_LINE)
        return false;
    psLine->assign(pszKey);
    psLine->append(" = ");
    psLine->append(pszValue);
    psLine->push_back('\n');
    return true;
}

void ReportInaccessible(const std::string& sPath)
{
    if (DebugLevelAbove(0)) {
        std::lock_guard<std::mutex> oLock(g_oDebugLogMutex);
        DebugLog("Setup file %s is not accessible\n", sPath.c_str());
    }
}

// Why the last operation of this thread could not work on the file ("the
// setup file <path> is a folder"); empty when the file was not the cause.
// A plain array: a thread-local object with a destructor would keep the
// stand-in driver, which links this code, from being unloaded.
thread_local char t_acLastFailure[512];

void SetFailure(const std::string& sPath, const std::string& sReason)
{
    snprintf(t_acLastFailure, sizeof(t_acLastFailure), "the setup file %s %s", sPath.c_str(), sReason.c_str());
}

void ClearFailure()
{
    t_acLastFailure[0] = '\0';
}

// The reason with the system's text of lErrno ("cannot be opened: Permission denied").
std::string ErrnoReason(const char* pszWhat, int lErrno)
{
    if (lErrno == EISDIR)
        return "is a folder";
    return std::string(pszWhat) + ": " + strerror(lErrno);
}

// What a path that is no regular file names instead.
std::string NotRegularReason(mode_t lMode)
{
    if (S_ISDIR(lMode))
        return "is a folder";
    if (S_ISFIFO(lMode))
        return "is a named pipe (FIFO), not a regular file";
    return "is not a regular file";
}

// The error output says so when the file is refused for its size (again only
// after the file was read once more), and when a write is refused because the
// file would grow past the bound (each entry again only after a write went
// through). Both guarded by the operations' mutex.
bool g_bReportOversize = true;
std::string g_sReportedTooLarge;
std::vector<std::string> g_vecReportedGrowth;

const size_t SETUP_MAX_FILE_MIB = SETUP_MAX_FILE_BYTES >> 20;

void ReportTooLarge(const std::string& sPath)
{
    ReportInaccessible(sPath);
    SetFailure(sPath, "is larger than " + std::to_string(SETUP_MAX_FILE_MIB) + " MiB");
    if (!g_bReportOversize || g_sReportedTooLarge == sPath)
        return;
    g_sReportedTooLarge = sPath;
    fprintf(stderr, "zelm_control: the setup file %s is larger than %zu MiB and is not read\n", sPath.c_str(),
            SETUP_MAX_FILE_MIB);
    fflush(stderr);
}

// sWhat: the entry ("section/key") or the section ("[section]") not written.
void ReportGrowth(const std::string& sPath, const std::string& sWhat)
{
    SetFailure(sPath, "would grow past " + std::to_string(SETUP_MAX_FILE_MIB) + " MiB");
    const std::string sReported = sPath + '\n' + sWhat;
    if (!g_bReportOversize)
        return;
    for (const std::string& s : g_vecReportedGrowth) {
        if (s == sReported)
            return;
    }
    g_vecReportedGrowth.push_back(sReported);
    fprintf(stderr, "zelm_control: the setup file %s would grow past %zu MiB; %s is not written\n", sPath.c_str(),
            SETUP_MAX_FILE_MIB, sWhat.c_str());
    fflush(stderr);
}

bool WriteAll(int hFile, const char* pcData, size_t dwLen)
{
    while (dwLen > 0) {
        const ssize_t lDone = write(hFile, pcData, dwLen);
        if (lDone < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pcData += lDone;
        dwLen -= static_cast<size_t>(lDone);
    }
    return true;
}

// The open setup file of one operation: its text and what is needed to
// replace it.
class CSetupFile {
public:
    CSetupFile() = default;
    CSetupFile(const CSetupFile&) = delete;
    CSetupFile& operator=(const CSetupFile&) = delete;
    ~CSetupFile()
    {
        if (m_hFile >= 0)
            close(m_hFile);
        if (m_hLock >= 0)
            close(m_hLock); // releases the lock
    }

    bool Open();
    const std::string& Text() const { return m_sText; }
    // Replaces the file's text; sWhat names what changes ("section/key" or
    // "[section]") for the line of a write refused for the size bound.
    bool Commit(const std::string& sNewText, const std::string& sWhat);

    // "section/key" with the name of the section's header (also for the empty name).
    std::string EntryName(const SETUPLINE& stHeader, const char* pszKey) const;

    // Finds the header line of the section; *pstHeader receives it.
    bool FindSection(const char* pszSection, SETUPLINE* pstHeader) const;

    struct KEYSCAN {
        bool bFound = false;
        SETUPLINE stHeader;        // the section's header line
        SETUPLINE stLine;          // the entry line when found
        size_t dwValueStart = 0;   // its value
        size_t dwInsertPos = 0;    // where a new entry of the section goes
    };
    KEYSCAN FindKey(const SETUPLINE& stHeader, const char* pszKey) const;

private:
    void Lock(const std::string& sDir);
    bool OpenFailed(const std::string& sReason);
    bool CommitInPlace(const std::string& sNewText);
    bool Committed();
    bool WriteFailed(int lErrno);

    std::string m_sPath;
    int m_hLock = -1;
    int m_hFile = -1;
    struct stat m_stFile = {};
    std::string m_sText;
};

// Locks the setup directory for this operation (waits for another holder).
// A directory that cannot be opened leaves the operation unlocked.
void CSetupFile::Lock(const std::string& sDir)
{
    m_hLock = open(sDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_hLock < 0)
        return;
    while (flock(m_hLock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(m_hLock);
            m_hLock = -1;
            return;
        }
    }
}

bool CSetupFile::Open()
{
    m_sPath = SetupFilePath();
    const std::string sDir = m_sPath.substr(0, m_sPath.size() - strlen("/zelm_drv.conf"));
    Lock(sDir);
    // Whatever the path names (a named pipe, a terminal), the open returns at once.
    const int lFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    std::string sReason;
    m_hFile = open(m_sPath.c_str(), lFlags);
    if (m_hFile < 0) {
        const int lOpenErr = errno;
        const int lDirErr = mkdir(sDir.c_str(), 0700) == 0 ? 0 : errno; // EEXIST when it exists
        if (m_hLock < 0)
            Lock(sDir); // the directory may be new: lock it before the file is made
        m_hFile = open(m_sPath.c_str(), lFlags | O_CREAT | O_EXCL, 0666);
        if (m_hFile >= 0) {
            // A file without its header lines (a full disk) is not left behind.
            if (!WriteAll(m_hFile, SETUP_HEADER_LINE1, strlen(SETUP_HEADER_LINE1))
                || !WriteAll(m_hFile, SETUP_HEADER_LINE2, strlen(SETUP_HEADER_LINE2))) {
                sReason = ErrnoReason("cannot be created", errno);
                close(m_hFile);
                m_hFile = -1;
                unlink(m_sPath.c_str());
            }
        } else if (errno == EEXIST) {
            m_hFile = open(m_sPath.c_str(), lFlags);
            if (m_hFile < 0)
                sReason = ErrnoReason("cannot be opened", errno);
        } else if (lOpenErr == ENOENT) {
            // A folder that could not be made says more than the missing file.
            sReason = ErrnoReason("cannot be created", errno == ENOENT && lDirErr != 0 ? lDirErr : errno);
        } else {
            sReason = ErrnoReason("cannot be opened", lOpenErr);
        }
    }
    // Only a regular file is worked on (a directory or a pipe is refused).
    if (m_hFile >= 0) {
        if (fstat(m_hFile, &m_stFile) != 0)
            sReason = ErrnoReason("cannot be read", errno);
        else if (!S_ISREG(m_stFile.st_mode))
            sReason = NotRegularReason(m_stFile.st_mode);
        else if (fcntl(m_hFile, F_SETFL, fcntl(m_hFile, F_GETFL) & ~O_NONBLOCK) != 0)
            sReason = ErrnoReason("cannot be opened", errno);
        if (!sReason.empty()) {
            close(m_hFile);
            m_hFile = -1;
        }
    }
    if (m_hFile < 0)
        return OpenFailed(sReason);
    if (static_cast<uint64_t>(m_stFile.st_size) > SETUP_MAX_FILE_BYTES) {
        ReportTooLarge(m_sPath);
        return false;
    }

    m_sText.clear();
    if (lseek(m_hFile, 0, SEEK_SET) != 0)
        return OpenFailed(ErrnoReason("cannot be read", errno));
    char acBuffer[16384];
    for (;;) {
        const ssize_t lRead = read(m_hFile, acBuffer, sizeof(acBuffer));
        if (lRead < 0) {
            if (errno == EINTR)
                continue;
            return OpenFailed(ErrnoReason("cannot be read", errno));
        }
        if (lRead == 0)
            break;
        // The file may grow while it is read: the bound holds all the same.
        if (m_sText.size() + static_cast<size_t>(lRead) > SETUP_MAX_FILE_BYTES) {
            ReportTooLarge(m_sPath);
            return false;
        }
        m_sText.append(acBuffer, static_cast<size_t>(lRead));
    }
    g_sReportedTooLarge.clear();
    return true;
}

bool CSetupFile::OpenFailed(const std::string& sReason)
{
    ReportInaccessible(m_sPath);
    SetFailure(m_sPath, sReason.empty() ? "cannot be opened" : sReason);
    return false;
}

std::string CSetupFile::EntryName(const SETUPLINE& stHeader, const char* pszKey) const
{
    size_t dwLen = 0;
    const char* pcName = HeaderName(m_sText, stHeader, &dwLen);
    return std::string(pcName, dwLen) + "/" + pszKey;
}

bool TestWriteFails();

bool CSetupFile::Commit(const std::string& sNewText, const std::string& sWhat)
{
    if (sNewText == m_sText)
        return true;
    // The program never writes a file that it would refuse to read.
    if (sNewText.size() > SETUP_MAX_FILE_BYTES) {
        ReportGrowth(m_sPath, sWhat);
        return false;
    }
    if (TestWriteFails()) {
        SetFailure(m_sPath, "cannot be written");
        return false;
    }

    // Write beside the real file (through a symbolic link to its target).
    std::string sTarget = m_sPath;
    struct stat stLink = {};
    if (lstat(m_sPath.c_str(), &stLink) == 0 && S_ISLNK(stLink.st_mode)) {
        char* pszReal = realpath(m_sPath.c_str(), nullptr);
        if (pszReal == nullptr)
            return WriteFailed(errno);
        sTarget = pszReal;
        free(pszReal);
    }
    std::vector<char> oTemp(sTarget.begin(), sTarget.end());
    static const char szSuffix[] = ".XXXXXX";
    oTemp.insert(oTemp.end(), szSuffix, szSuffix + sizeof(szSuffix));
    const int hTemp = mkostemp(oTemp.data(), O_CLOEXEC);
    if (hTemp < 0) {
        // A directory that takes no new files, around a file that may be
        // written: rewrite the file in place.
        int lErr = errno;
        if (lErr == EACCES || lErr == EPERM) {
            if (CommitInPlace(sNewText))
                return Committed();
            lErr = errno;
        }
        return WriteFailed(lErr);
    }
    bool bOk = fchmod(hTemp, m_stFile.st_mode & 07777) == 0;
    if (bOk && geteuid() == 0 && (m_stFile.st_uid != 0 || m_stFile.st_gid != 0)) {
        if (fchown(hTemp, m_stFile.st_uid, m_stFile.st_gid) != 0) {
            // keeps root as owner; the mode is what matters to the owner
        }
    }
    bOk = bOk && WriteAll(hTemp, sNewText.data(), sNewText.size());
    int lErr = bOk ? 0 : errno;
    bOk = (close(hTemp) == 0) && bOk;
    bOk = bOk && rename(oTemp.data(), sTarget.c_str()) == 0;
    if (!bOk) {
        lErr = lErr != 0 ? lErr : errno;
        unlink(oTemp.data());
        return WriteFailed(lErr);
    }
    m_sText = sNewText;
    return Committed();
}

bool CSetupFile::Committed()
{
    g_vecReportedGrowth.clear();
    return true;
}

bool CSetupFile::WriteFailed(int lErrno)
{
    ReportInaccessible(m_sPath);
    SetFailure(m_sPath, ErrnoReason("cannot be written", lErrno));
    return false;
}

// Rewrites the file from the first changed byte on. A longer text first
// reserves its whole length, so that a full filesystem refuses the write
// before any byte changes; any later short write puts the old bytes back.
// A failure leaves its reason in errno.
bool CSetupFile::CommitInPlace(const std::string& sNewText)
{
    const off_t lOldSize = static_cast<off_t>(m_sText.size());
    const off_t lNewSize = static_cast<off_t>(sNewText.size());
    if (lNewSize > lOldSize) {
        const int lErr = posix_fallocate(m_hFile, lOldSize, lNewSize - lOldSize);
        if (lErr != 0) {
            // The reservation may have grown the file in part.
            if (ftruncate(m_hFile, lOldSize) != 0) {
                // nothing more to do: the old bytes themselves are untouched
            }
            errno = lErr;
            return false;
        }
    }
    size_t dwSame = 0;
    while (dwSame < sNewText.size() && dwSame < m_sText.size() && sNewText[dwSame] == m_sText[dwSame])
        ++dwSame;
    const off_t lSame = static_cast<off_t>(dwSame);
    if (lseek(m_hFile, lSame, SEEK_SET) == lSame && WriteAll(m_hFile, sNewText.data() + dwSame, sNewText.size() - dwSame)
        && ftruncate(m_hFile, lNewSize) == 0) {
        m_sText = sNewText;
        return true;
    }
    // Restore what was there; the blocks the old text needs are still allocated.
    const int lErr = errno;
    if (lseek(m_hFile, lSame, SEEK_SET) == lSame && WriteAll(m_hFile, m_sText.data() + dwSame, m_sText.size() - dwSame)
        && ftruncate(m_hFile, lOldSize) == 0) {
        // the file holds its old text again
    }
    errno = lErr;
    return false;
}

bool CSetupFile::FindSection(const char* pszSection, SETUPLINE* pstHeader) const
{
    SETUPLINE stLine;
    for (size_t dwPos = 0; ReadLineAt(m_sText, dwPos, &stLine); dwPos = stLine.dwNext) {
        if (IsHeader(m_sText, stLine) && HeaderMatches(m_sText, stLine, pszSection)) {
            *pstHeader = stLine;
            return true;
        }
    }
    return false;
}

CSetupFile::KEYSCAN CSetupFile::FindKey(const SETUPLINE& stHeader, const char* pszKey) const
{
    KEYSCAN stScan;
    stScan.stHeader = stHeader;
    // New entries go behind the section's last non-empty line, so that the
    // empty line in front of the next header stays there.
    stScan.dwInsertPos = stHeader.dwNext;
    SETUPLINE stLine;
    for (size_t dwPos = stHeader.dwNext; ReadLineAt(m_sText, dwPos, &stLine); dwPos = stLine.dwNext) {
        if (stLine.dwLen == 0)
            continue;
        if (IsHeader(m_sText, stLine))
            break;
        if (EntryMatches(m_sText, stLine, pszKey, &stScan.dwValueStart)) {
            stScan.bFound = true;
            stScan.stLine = stLine;
            return stScan;
        }
        stScan.dwInsertPos = stLine.dwNext;
    }
    return stScan;
}

// sText with sInsert placed at dwPos (on a line of its own) and the dwRemove
// characters from there dropped.
std::string Spliced(const std::string& sText, size_t dwPos, size_t dwRemove, const std::string& sInsert)
{
    std::string sNew;
    sNew.reserve(sText.size() + sInsert.size() + 1);
    sNew.append(sText, 0, dwPos);
    if (dwPos > 0 && sText[dwPos - 1] != '\n')
        sNew.push_back('\n');
    sNew.append(sInsert);
    sNew.append(sText, dwPos + dwRemove, std::string::npos);
    return sNew;
}

// Opens the file and finds the key in its section (an existing section is
// needed); *pstScan tells where the entry is or where a new one goes.
bool OpenAtKey(CSetupFile* poFile, const char* pszSection, const char* pszKey, CSetupFile::KEYSCAN* pstScan)
{
    SETUPLINE stHeader;
    if (!poFile->Open() || !poFile->FindSection(pszSection, &stHeader))
        return false;
    *pstScan = poFile->FindKey(stHeader, pszKey);
    return true;
}

// Reads the value of a key; on a missing key with bCreate the entry is
// written with pszDefault. *psValue receives the value or the default.
bool ReadValue(const char* pszSection, const char* pszKey, const char* pszDefault, bool bCreate,
               std::string* psValue)
{
    ClearFailure();
    if (pszSection == nullptr || pszKey == nullptr)
        return false;
    if (pszDefault == nullptr)
        pszDefault = "";
    std::string sNewLine;
    const bool bCanCreate = bCreate && FormatEntry(pszKey, pszDefault, &sNewLine);

    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    CSetupFile oFile;
    CSetupFile::KEYSCAN stScan;
    if (!OpenAtKey(&oFile, pszSection, pszKey, &stScan))
        return false;
    if (stScan.bFound) {
        const SETUPLINE& stLine = stScan.stLine;
        psValue->assign(oFile.Text(), stScan.dwValueStart, stLine.dwStart + stLine.dwLen - stScan.dwValueStart);
        return true;
    }
    if (!bCanCreate)
        return false;
    const std::string sWhat = oFile.EntryName(stScan.stHeader, pszKey);
    if (!oFile.Commit(Spliced(oFile.Text(), stScan.dwInsertPos, 0, sNewLine), sWhat))
        return false;
    psValue->assign(pszDefault);
    return true;
}

bool WriteValue(const char* pszSection, const char* pszKey, const char* pszValue, bool bCreate)
{
    ClearFailure();
    if (pszSection == nullptr || pszKey == nullptr || pszValue == nullptr)
        return false;
    std::string sNewLine;
    if (!FormatEntry(pszKey, pszValue, &sNewLine))
        return false; // refused before the file is touched

    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    CSetupFile oFile;
    CSetupFile::KEYSCAN stScan;
    if (!OpenAtKey(&oFile, pszSection, pszKey, &stScan))
        return false;
    const std::string sWhat = oFile.EntryName(stScan.stHeader, pszKey);
    if (stScan.bFound) {
        const SETUPLINE& stLine = stScan.stLine;
        return oFile.Commit(Spliced(oFile.Text(), stLine.dwStart, stLine.dwNext - stLine.dwStart, sNewLine), sWhat);
    }
    if (!bCreate)
        return false;
    return oFile.Commit(Spliced(oFile.Text(), stScan.dwInsertPos, 0, sNewLine), sWhat);
}

} // namespace

std::string SetupFilePath()
{
    std::string sHome;
    const char* pszHome = getenv("HOME");
    if (pszHome != nullptr && pszHome[0] != '\0')
        sHome.assign(pszHome, strnlen(pszHome, 255));
    else
        sHome = "/root";
    return sHome + "/.zelm_drv/" + "/zelm_drv.conf";
}

bool SetupSectionExists(const char* pszSection, bool bCreate)
{
    ClearFailure();
    if (pszSection == nullptr)
        return false;
    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    CSetupFile oFile;
    if (!oFile.Open())
        return false;
    SETUPLINE stHeader;
    if (oFile.FindSection(pszSection, &stHeader))
        return true;
    if (!bCreate || !IsWritableSectionName(pszSection))
        return false;
    std::string sNew = oFile.Text();
    // The last line is ended first, so that an empty line always stands in
    // front of the new header (as a delete of the last section expects).
    if (!sNew.empty() && sNew.back() != '\n')
        sNew.push_back('\n');
    sNew.append("\n[");
    sNew.append(pszSection);
    sNew.append("]\n");
    return oFile.Commit(sNew, Bracketed(pszSection, strlen(pszSection)));
}

bool SetupSectionNames(std::vector<std::string>* pvecNames)
{
    ClearFailure();
    if (pvecNames == nullptr)
        return false;
    pvecNames->clear();
    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    CSetupFile oFile;
    if (!oFile.Open())
        return false;
    const std::string& sText = oFile.Text();
    SETUPLINE stLine;
    for (size_t dwPos = 0; ReadLineAt(sText, dwPos, &stLine); dwPos = stLine.dwNext) {
        if (!IsHeader(sText, stLine))
            continue;
        size_t dwLen = 0;
        const char* pcName = HeaderName(sText, stLine, &dwLen);
        pvecNames->emplace_back(pcName, dwLen);
    }
    return true;
}

bool SetupDeleteSection(const char* pszSection)
{
    ClearFailure();
    if (pszSection == nullptr)
        return false;
    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    CSetupFile oFile;
    if (!oFile.Open())
        return false;
    const std::string& sText = oFile.Text();
    SETUPLINE stHeader;
    if (!oFile.FindSection(pszSection, &stHeader))
        return false;

    size_t dwFrom = stHeader.dwStart;
    size_t dwTo = sText.size();
    SETUPLINE stLine;
    for (size_t dwPos = stHeader.dwNext; ReadLineAt(sText, dwPos, &stLine); dwPos = stLine.dwNext) {
        if (IsHeader(sText, stLine)) {
            dwTo = stLine.dwStart;
            break;
        }
    }
    // The last section takes the empty lines in front of its header along;
    // otherwise every delete and re-create would leave one more of them.
    if (dwTo == sText.size()) {
        while (dwFrom >= 1 && sText[dwFrom - 1] == '\n' && (dwFrom == 1 || sText[dwFrom - 2] == '\n'))
            --dwFrom;
    }

    std::string sNew(sText, 0, dwFrom);
    if (!sNew.empty() && sNew.back() != '\n')
        sNew.push_back('\n');
    sNew.append(sText, dwTo, std::string::npos);
    if (!sNew.empty() && sNew.back() != '\n')
        sNew.push_back('\n');
    size_t dwNameLen = 0;
    const char* pcName = HeaderName(sText, stHeader, &dwNameLen);
    return oFile.Commit(sNew, Bracketed(pcName, dwNameLen));
}

bool SetupReadString(const char* pszSection, const char* pszKey, char* pszBuffer, uint32_t dwSize,
                     const char* pszDefault, bool bCreate)
{
    std::string sValue;
    if (!ReadValue(pszSection, pszKey, pszDefault, bCreate, &sValue))
        return false;
    if (pszBuffer != nullptr && dwSize > 0) {
        const size_t dwCopy = sValue.size() < dwSize - 1 ? sValue.size() : dwSize - 1;
        memcpy(pszBuffer, sValue.data(), dwCopy);
        pszBuffer[dwCopy] = '\0';
    }
    return true;
}

bool SetupWriteString(const char* pszSection, const char* pszKey, const char* pszValue, bool bCreate)
{
    return WriteValue(pszSection, pszKey, pszValue, bCreate);
}

bool SetupReadInt(const char* pszSection, const char* pszKey, uint32_t* pdwValue, uint32_t dwDefault, bool bCreate)
{
    if (pdwValue == nullptr)
        return false;
    char szDefault[16];
    snprintf(szDefault, sizeof(szDefault), "%u", dwDefault);
    std::string sValue;
    if (!ReadValue(pszSection, pszKey, szDefault, bCreate, &sValue)) {
        *pdwValue = 0;
        return false;
    }
    // Decimal, taken modulo 2^32: "4294967295" and "-1" give the same value.
    *pdwValue = static_cast<uint32_t>(strtoll(sValue.c_str(), nullptr, 10));
    return true;
}

bool SetupWriteInt(const char* pszSection, const char* pszKey, uint32_t dwValue, bool bCreate)
{
    char szValue[16];
    snprintf(szValue, sizeof(szValue), "%u", dwValue);
    return WriteValue(pszSection, pszKey, szValue, bCreate);
}

// ----- renaming a section -----

namespace {

// Test switch: the write with this number (counted from the switch) fails.
int g_lFailingWrite = 0;

bool TestWriteFails()
{
    if (g_lFailingWrite <= 0)
        return false;
    return --g_lFailingWrite == 0;
}

} // namespace

void SetupFailWriteForTest(int lNth)
{
    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    g_lFailingWrite = lNth;
}

std::string SetupLastFailure()
{
    return t_acLastFailure;
}

void SetupReportOversize(bool bOn)
{
    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    g_bReportOversize = bOn;
}

bool SetupRenameSection(const char* pszSection, const char* pszNewName)
{
    ClearFailure();
    if (pszSection == nullptr || pszNewName == nullptr || pszSection[0] == '\0' || pszNewName[0] == '\0'
        || !IsWritableSectionName(pszNewName))
        return false;
    std::lock_guard<std::mutex> oLock(g_oSetupMutex);
    CSetupFile oFile;
    if (!oFile.Open())
        return false;
    SETUPLINE stHeader;
    SETUPLINE stTaken;
    if (!oFile.FindSection(pszSection, &stHeader) || oFile.FindSection(pszNewName, &stTaken))
        return false;
    // Only the header line changes; the entries stay as they are, in their order.
    const std::string sName = Bracketed(pszNewName, strlen(pszNewName));
    return oFile.Commit(Spliced(oFile.Text(), stHeader.dwStart, stHeader.dwNext - stHeader.dwStart, sName + "\n"),
                        sName);
}
