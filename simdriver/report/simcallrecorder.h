// Where the line of a finished call goes: the call trace and, at log level 3,
// the driver's log. The parts below the driver as a whole get it passed in
// (the kernel-driver model records its requests through it).
#ifndef ZELM_SIM_SIMCALLRECORDER_H
#define ZELM_SIM_SIMCALLRECORDER_H

#include <string>

class CSimCallRecorder {
public:
    virtual bool IsRecording() const = 0;
    virtual void Record(const std::string& sLine) = 0;

protected:
    ~CSimCallRecorder() = default;
};

#endif
