// The programmable devices that can sit on an older card's JTAG chain: the
// program's number for each part, its instruction register and IDCODE.
#ifndef ZELM_JTAGDEVICETABLE_H
#define ZELM_JTAGDEVICETABLE_H

#include <cstdint>

struct JTAGDEVICE {
    int32_t lType;          // the program's number for the part; -1 ends the table
    uint32_t dwIrBits;
    uint32_t dwIrMask;
    uint32_t dwInstr1;      // shifted into every device that is not addressed (bypass)
    uint32_t dwInstr2;      // reads the 32-bit user code
    uint32_t dwIdCode;
    uint32_t dwIdMask;
};

extern const JTAGDEVICE JtagDeviceTable[];
// The table row of a device type; null for an unknown one.
const JTAGDEVICE* FindJtagDevice(int32_t lType);
// The row an IDCODE matches (the last matching row wins); null when none does.
const JTAGDEVICE* MatchJtagIdCode(uint32_t dwIdCode);

#endif
