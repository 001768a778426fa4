// The worker of the older series' firmware upgrade (series 3 to 6): programs
// the logic on the card's JTAG chain with the ISP updater, then writes the
// versions the chain now holds into the boot EEPROM of the card's PCI bridge.
#ifndef ZELM_FWUPGRADETHREAD_H
#define ZELM_FWUPGRADETHREAD_H

#include <cstdint>
#include <string>

#include "jobs/jobthread.h"
#include "kernel/jtagchain.h"

// Time the bridge gets between the programming and the EEPROM write.
extern uint32_t g_dwEEPromPauseMs;

class CISPUpdate;
namespace zelmvjlinux {
class CKernelHandleBase;
}

// Size of the boot-EEPROM image the worker reads and writes (4096 bits) and
// the place of its checksum byte.
#define ISP_EEPROM_BITS      4096
#define ISP_EEPROM_CHECKSUM  127

// Line of the job's log after a rewrite that powered-up logic cannot pick up.
#define ISP_COLD_START_TEXT                                                                                    \
    "The system needs a cold start to load the firmware properly. Please do not just reboot, the system MUST " \
    "be switched off completely!"

class CFwUpgradeThread : public CJobThread {
    Q_OBJECT

public:
    // Both borrowed from the job, which keeps them until the worker is gone.
    CFwUpgradeThread(CISPUpdate* poISPUpdate, zelmvjlinux::CKernelHandleBase* poKernel);

    // The JTAG engine's progress callback: pvContext of the record is the worker.
    static void IspProgressCallback(ISPPROGRESS* pstProgress, double dProgress);
    // A falling progress starts a new phase: its text goes to the log first.
    // Always 0: an ISP update is never stopped half-way.
    int32_t ReportIspProgress(const char* pszText, double dProgress);

protected:
    uint32_t DoJob() override;

private:
    // Writes the version bytes into the image read before and checks what
    // the EEPROM then holds. The write enable is off again on every way out.
    bool RewriteEEProm(uint8_t* pbyImage);

    CISPUpdate* m_poISPUpdate;
    double m_dLastProgress = 100.0;
    zelmvjlinux::CKernelHandleBase* m_poKernel;
    std::string m_sPhaseText;   // the text of the phase shown last
};

// The boot-EEPROM bytes that carry the firmware versions of the chain.
// Writes the version and type bytes of every component the updater found and
// marks the configuration as present (byte 120); the checksum is the caller's.
void SetIspVersionBytes(const CISPUpdate& rUpdate, uint8_t* pbyImage);
// True when a byte of a found component differs from the updater's version
// or the configuration byte 120 is 0.
bool IspVersionBytesDiffer(const CISPUpdate& rUpdate, const uint8_t* pbyImage);
// True when the device record's firmware registers of a found component
// differ from the updater's versions (version in bits 0-7, type in 16-23).
bool IspRecordVersionsDiffer(const CISPUpdate& rUpdate, const CARDINFO& rCard);

#endif
