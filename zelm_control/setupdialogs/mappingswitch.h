// The user's "Device Mapping" switch while instances of the program run.
// Every start switches the mapping off in the setup file, so that the driver
// shows the cards under their physical names, and the user's value goes back
// into the file when the last running instance ends; an instance that starts
// while another runs finds the user's value in a record beside the setup
// file ("zelm_control.lock" in the setup folder), not the other's 0.
//
// The record holds one line, "Device Mapping = 0" or "= 1", while instances
// run (it is emptied when the value has gone back into the setup file). Each
// running instance holds a shared lock on the record for its whole life, so
// that an instance killed before its end (SIGKILL, a crash) leaves no lock:
// the next start sees that nobody runs and, when the setup file still says 0,
// takes the value the killed instance could not put back from the record.
// Every step over record and setup file holds the record's exclusive lock,
// so that starts and ends of several instances never interleave.
#ifndef ZELM_MAPPINGSWITCH_H
#define ZELM_MAPPINGSWITCH_H

class CMappingSwitch {
public:
    CMappingSwitch() = default;
    // Gives up the record (and the locks) without putting anything back.
    ~CMappingSwitch();
    CMappingSwitch(const CMappingSwitch&) = delete;
    CMappingSwitch& operator=(const CMappingSwitch&) = delete;

    // Switches the mapping off in the setup file for this instance and
    // returns the user's value (off when the setup file has no key).
    bool SwitchOff();
    // Ends this instance's part, once: bValue is the switch as this instance
    // leaves it; when it differs from what SwitchOff returned the user changed
    // it here and it becomes the user's value. The last instance to end puts
    // the user's value back into the setup file. Without a usable record
    // (a folder that takes no file) bValue is written back at once.
    void PutBack(bool bValue);

private:
    enum class State { Idle, Running, Ended };

    bool LockRecord();
    void UnlockRecord();
    void CloseRecord();
    bool OthersRunning() const;
    // The value in the record; false when it holds none.
    bool ReadRecord(bool* pbValue) const;
    bool WriteRecord(bool bValue);
    void ClearRecord();

    State m_eState = State::Idle;
    int m_hRecord = -1;
    bool m_bUserValue = false;
};

#endif
