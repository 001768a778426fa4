// In-system update of the programmable logic of an older card (series 3 to 6)
// over its JTAG chain: resets the card's bridge, identifies the chain, reads
// the versions the devices hold, finds the newest matching firmware files in
// a folder, and programs and verifies them.
//
// Use (the firmware-upgrade job): construct over the card's kernel handle, set
// the card type, installed type, function type and folder, show
// GetVersionStatus (search newest), then UpdateAll on the worker thread. An
// updater whose construction failed is unusable: GetMessage says why, the
// getters keep their start values and UpdateAll fails at once.
// Plain C++ (no Qt).
#ifndef ZELM_ISPUPDATE_H
#define ZELM_ISPUPDATE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/jtagchain.h"

namespace zelmvjlinux {
class CKernelHandleBase;
}

// Configuration signatures (card register 512, bits 6-11).
#define ISP_SIGNATURE_CHAIN2   0
#define ISP_SIGNATURE_CHAIN3   64
#define ISP_SIGNATURE_INVALID  4032

// Component kinds on the chain.
#define ISPKIND_NONE       0
#define ISPKIND_EXTRA      1
#define ISPKIND_CONTROL    2   // the running control logic
#define ISPKIND_CTRLPROG   3   // the device that receives the control logic's program
#define ISPKIND_CLOCK      4
#define ISPKIND_MODULE_A   5
#define ISPKIND_MODULE_B   6

#define ISP_VERSION_NONE   0xffffffffu

// Time a device gets to start the logic just programmed before its user code
// is read back (the control logic gets it twice). Tests shorten it.
extern uint32_t g_dwIspSettleMs;

class CISPUpdate {
public:
    // Resets the bridge, identifies the chain and reads the versions; the
    // configuration signature goes to *plSignature as well (when given).
    CISPUpdate(zelmvjlinux::CKernelHandleBase* poKernel, int32_t lConfig, int32_t* plSignature);
    ~CISPUpdate();
    CISPUpdate(const CISPUpdate&) = delete;
    CISPUpdate& operator=(const CISPUpdate&) = delete;

    void SetFirmwarePath(const char* pszFolder);
    void SetCardType(int32_t lCardType, uint32_t dwFeatures);
    void SetInstalledType(int32_t lType);
    // Function type of the card: 1, 2, 4, 8 or 16.
    void SetModuleType(int32_t lFncType);

    // The last error or status; failures of one UpdateAll each on a line of their own.
    const char* GetMessage() const { return m_sMessage.c_str(); }
    // False after a failed construction.
    bool IsUsable() const { return m_bUsable; }

    // Current version words: type bits 24-31, version 16-23, custom code 8-15.
    uint32_t GetControlVersion() const { return m_astComp[COMP_CONTROL].dwCurrent; }
    uint32_t GetClockVersion() const { return m_astComp[COMP_CLOCK].dwCurrent; }
    uint32_t GetModuleAVersion() const { return m_astComp[COMP_MODULE_A].dwCurrent; }
    uint32_t GetModuleBVersion() const { return m_astComp[COMP_MODULE_B].dwCurrent; }
    uint32_t GetExtraVersion() const { return m_astComp[COMP_EXTRA].dwCurrent; }
    // Version words of the files found (ISP_VERSION_NONE before a search).
    uint32_t GetControlNewVersion() const { return m_astComp[COMP_CONTROL].dwNew; }
    uint32_t GetClockNewVersion() const { return m_astComp[COMP_CLOCK].dwNew; }
    uint32_t GetModuleANewVersion() const { return m_astComp[COMP_MODULE_A].dwNew; }
    uint32_t GetModuleBNewVersion() const { return m_astComp[COMP_MODULE_B].dwNew; }
    uint32_t GetExtraNewVersion() const { return m_astComp[COMP_EXTRA].dwNew; }

    bool HasControl() const { return m_astComp[COMP_CONTROL].bPresent; }
    bool HasClock() const { return m_astComp[COMP_CLOCK].bPresent; }
    bool HasModuleA() const { return m_astComp[COMP_MODULE_A].bPresent; }
    bool HasModuleB() const { return m_astComp[COMP_MODULE_B].bPresent; }
    bool HasExtra() const { return m_astComp[COMP_EXTRA].bPresent; }
    // The device that receives the control logic's program is on the chain.
    bool HasControlProgramDevice() const { return m_bHasCtrlProg; }

    // ISP_SIGNATURE_CHAIN2, _CHAIN3, or _INVALID.
    int32_t GetConfigSignature() const { return m_lSignature; }

    // The status text, one line per component present, into a buffer of
    // nSize bytes (cut to fit, always terminated). True when an update is
    // needed. With bSearchNewest the folder is searched for newer files first.
    bool GetVersionStatus(char* pszText, size_t nSize, bool bSearchNewest);
    bool GetVersionStatus(std::string* psText, bool bSearchNewest);

    // Programs every component that needs it (all present ones with bForce)
    // from the files of their new versions. pstProgress->pszText (null or
    // malloc'd) is replaced by "Writing <name> ..." before each component and
    // is freed and null on return; pfnCallback gets the JTAG engine's progress. *pbPowerCycle tells whether the card must
    // be switched off and on to run the new logic. False when any component
    // failed; the later ones are still programmed.
    bool UpdateAll(bool* pbPowerCycle, ISPPROGRESS* pstProgress, ISP_PROGRESS_CALLBACK pfnCallback, bool bForce);

    // The file of a firmware component number with a version word; empty
    // when the number has no base name or, for the control of series 3 and 4,
    // the function type none.
    std::string FirmwareFileName(int32_t lComponent, uint32_t dwVersion) const;
    // The newest version of a component in the folder, starting from dwVersion
    // (never older than it).
    uint32_t FindNewestVersion(int32_t lComponent, uint32_t dwVersion) const;
    // After a GetVersionStatus that searched the folder: a file of some
    // component on the chain was found there (of any version).
    bool HasFirmwareFiles() const { return m_bFilesFound; }
    // The update replaces the card by another model (module logic must be rewritten).
    bool IsNewType() const;
    // The card type set has firmware components (its family a module row);
    // for another the status and the update end with a message.
    bool IsFamilySupported() const;

private:
    enum { COMP_CONTROL, COMP_CLOCK, COMP_MODULE_A, COMP_MODULE_B, COMP_EXTRA, COMP_COUNT };
    struct COMPONENT {
        bool bPresent = false;
        uint32_t dwCurrent = ISP_VERSION_NONE;
        uint32_t dwNew = ISP_VERSION_NONE;
        int32_t lNumber = 0;   // firmware component number (file names)
    };

    void Construct();
    bool Update(bool* pbPowerCycle, ISPPROGRESS* pstProgress, ISP_PROGRESS_CALLBACK pfnCallback, bool bForce);
    std::string KernelMessage() const;
    // True (and the updater unusable) when a kernel request has failed.
    bool KernelFailed();
    void Fail(const std::string& sMessage);
    // Component numbers of the card; false (and the message) for an unsupported family.
    bool DetermineComponents();
    void SetProgressText(ISPPROGRESS* pstProgress, const char* pszName);
    // FindNewestVersion; *pbFound tells whether any file of the component opened.
    uint32_t SearchNewest(int32_t lComponent, uint32_t dwVersion, bool* pbFound) const;

    zelmvjlinux::CKernelHandleBase* m_poKernel;   // borrowed
    ISPCHAIN* m_pstChain = nullptr;                // owned
    int32_t m_lInstalledType = -1;
    int32_t m_lCardType = -1;
    uint32_t m_dwFeatures = 0;
    int32_t m_lFncType = 0;
    bool m_bHasCtrlProg = false;
    bool m_bUsable = false;
    std::string m_sMessage = "no error";
    std::string m_sFolder;
    bool m_bFolderSet = false;
    bool m_bFilesFound = false;
    int32_t m_lConfig = 0;                     // the card's configuration byte, for the chain
    int32_t m_lSignature = ISP_SIGNATURE_INVALID;
    COMPONENT m_astComp[COMP_COUNT];
};

#endif
