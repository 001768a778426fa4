#include "setupdialogs/mappingswitch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "setupfile/setupfile.h"

// The locks are open-file-description locks on single bytes of the record:
// byte 0 is the exclusive lock of one step (start or end), byte 1 carries a
// shared lock of every running instance. Such locks belong to the open record
// of one instance (not to the process, so a second instance in one process
// counts as well) and go with it when the instance ends, however it ends.

namespace {

const char* const kRecordName = "zelm_control.lock";
const char* const kKey = "Device Mapping";

const off_t kStepByte = 0;
const off_t kRunningByte = 1;

bool SetLock(int hFile, short lType, off_t lByte, bool bWait)
{
    struct flock stLock = {};
    stLock.l_type = lType;
    stLock.l_whence = SEEK_SET;
    stLock.l_start = lByte;
    stLock.l_len = 1;
    for (;;) {
        if (fcntl(hFile, bWait ? F_OFD_SETLKW : F_OFD_SETLK, &stLock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The setup folder as the setup file's path has it, with its final slash.
std::string SetupFolder()
{
    const std::string sPath = SetupFilePath();
    return sPath.substr(0, sPath.rfind('/') + 1);
}

// The switch as the setup file has it: *pbValue, false when there is no key.
bool ReadSetupSwitch(bool* pbValue)
{
    uint32_t dwValue = 0;
    const bool bKey = SetupReadInt("", kKey, &dwValue, 0, false);
    *pbValue = bKey && dwValue != 0;
    return bKey;
}

bool WriteSetupSwitch(bool bValue)
{
    return SetupWriteInt("", kKey, bValue ? 1u : 0u, true);
}

} // namespace

CMappingSwitch::~CMappingSwitch()
{
    CloseRecord();
}

bool CMappingSwitch::SwitchOff()
{
    if (m_eState != State::Idle)
        return m_bUserValue;
    m_eState = State::Running;

    bool bFileValue = false;
    if (!LockRecord()) {
        // Without a record this instance knows only the setup file.
        ReadSetupSwitch(&bFileValue);
        m_bUserValue = bFileValue;
        WriteSetupSwitch(false);
        return m_bUserValue;
    }

    const bool bFileKey = ReadSetupSwitch(&bFileValue);
    bool bRecorded = false;
    const bool bHasRecord = ReadRecord(&bRecorded);
    if (OthersRunning()) {
        // The setup file holds the 0 of a running instance.
        m_bUserValue = bHasRecord ? bRecorded : bFileValue;
    } else {
        // A record nobody runs behind was left by an instance that did not end
        // (killed): while the setup file still has the 0 it wrote, the record
        // has the user's value; any other value was written after it.
        m_bUserValue = bHasRecord && bFileKey && !bFileValue ? bRecorded : bFileValue;
    }
    if (!bHasRecord || bRecorded != m_bUserValue)
        WriteRecord(m_bUserValue);
    SetLock(m_hRecord, F_RDLCK, kRunningByte, false);
    WriteSetupSwitch(false);
    UnlockRecord();
    return m_bUserValue;
}

void CMappingSwitch::PutBack(bool bValue)
{
    if (m_eState == State::Ended)
        return;
    const bool bRunning = m_eState == State::Running;
    m_eState = State::Ended;
    if (m_hRecord < 0 || !bRunning || !LockRecord()) {
        WriteSetupSwitch(bValue);
        return;
    }
    if (bValue != m_bUserValue)
        WriteRecord(bValue);
    if (!OthersRunning()) {
        bool bUserValue = bValue;
        ReadRecord(&bUserValue);
        // A value that did not go back stays in the record for the next start.
        if (WriteSetupSwitch(bUserValue))
            ClearRecord();
    }
    // Closing the record gives up both locks.
    CloseRecord();
}

// Opens the record (once) and takes the lock of one step.
bool CMappingSwitch::LockRecord()
{
    if (m_hRecord < 0) {
        const std::string sFolder = SetupFolder();
        mkdir(sFolder.c_str(), 0700); // fails harmlessly when it exists
        // Whatever the name stands for (a named pipe), the open returns at once.
        const std::string sRecord = sFolder + kRecordName;
        m_hRecord = open(sRecord.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        struct stat stRecord = {};
        if (m_hRecord < 0)
            return false;
        if (fstat(m_hRecord, &stRecord) != 0 || !S_ISREG(stRecord.st_mode)) {
            CloseRecord();
            return false;
        }
    }
    // A filesystem without these locks leaves the record unused.
    if (!SetLock(m_hRecord, F_WRLCK, kStepByte, true)) {
        CloseRecord();
        return false;
    }
    return true;
}

void CMappingSwitch::CloseRecord()
{
    if (m_hRecord >= 0)
        close(m_hRecord);
    m_hRecord = -1;
}

void CMappingSwitch::UnlockRecord()
{
    SetLock(m_hRecord, F_UNLCK, kStepByte, false);
}

// Whether another instance holds its running lock (this instance's own lock
// never stands in the way of its own test).
bool CMappingSwitch::OthersRunning() const
{
    struct flock stLock = {};
    stLock.l_type = F_WRLCK;
    stLock.l_whence = SEEK_SET;
    stLock.l_start = kRunningByte;
    stLock.l_len = 1;
    return fcntl(m_hRecord, F_OFD_GETLK, &stLock) == 0 && stLock.l_type != F_UNLCK;
}

bool CMappingSwitch::ReadRecord(bool* pbValue) const
{
    char acText[64] = {};
    const ssize_t lRead = pread(m_hRecord, acText, sizeof(acText) - 1, 0);
    if (lRead <= 0)
        return false;
    const std::string sText(acText, static_cast<size_t>(lRead));
    const std::string sPrefix = std::string(kKey) + " = ";
    if (sText.compare(0, sPrefix.size(), sPrefix) != 0 || sText.size() < sPrefix.size() + 1)
        return false;
    const char cValue = sText[sPrefix.size()];
    if (cValue != '0' && cValue != '1')
        return false;
    *pbValue = cValue == '1';
    return true;
}

bool CMappingSwitch::WriteRecord(bool bValue)
{
    char acLine[64];
    const int lLen = snprintf(acLine, sizeof(acLine), "%s = %d\n", kKey, bValue ? 1 : 0);
    return ftruncate(m_hRecord, 0) == 0 && pwrite(m_hRecord, acLine, static_cast<size_t>(lLen), 0) == lLen;
}

void CMappingSwitch::ClearRecord()
{
    if (ftruncate(m_hRecord, 0) != 0) {
        // a value left behind is taken only while the setup file says 0
    }
}
