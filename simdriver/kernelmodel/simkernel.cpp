#include "kernelmodel/simkernel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "driverdefs/drvdefs.h"
#include "cards/simcard.h"
#include "report/simdiagnostics.h"
#include "kernelmodel/simkernelcard.h"

namespace {

// dlsym returns untyped pointers, so these signatures must be kept equal to the interposer's by
// hand.
typedef int (*KDRV_HANDLER)(void* pvContext, unsigned long dwRequest, void* pvArg);
typedef int (*KDRV_ATTACH)(int lFd, KDRV_HANDLER pfnHandler, void* pvContext);
typedef void (*KDRV_DETACH)(void* pvContext);

// One handle's descriptor.
class CSimKernelLink {
public:
    CSimKernelLink(int lFd, std::shared_ptr<CSimKernelCard> poCard, CSimCallRecorder& rRecorder)
        : m_lFd(lFd), m_poCard(std::move(poCard)), m_rRecorder(rRecorder)
    {
        // The interposer is there only when it was preloaded; without it the
        // descriptor answers every ioctl with ENOTTY, as a file that is no device.
        m_pfnAttach = reinterpret_cast<KDRV_ATTACH>(dlsym(RTLD_DEFAULT, "zelmsim_kdrv_attach"));
        m_pfnDetach = reinterpret_cast<KDRV_DETACH>(dlsym(RTLD_DEFAULT, "zelmsim_kdrv_detach"));
        // Both symbols are needed: an attach that could not be undone would leave the interposer
        // with a pointer to a destroyed link.
        if (m_pfnAttach && m_pfnDetach)
            m_bAttached = m_pfnAttach(m_lFd, &CSimKernelLink::Handler, this) == 0;
    }
    ~CSimKernelLink()
    {
        // Detach comes first, as it waits for a running handler call; after it no request can
        // reach this object.
        if (m_bAttached)
            m_pfnDetach(this);
        close(m_lFd);
        m_poCard->Save();
    }
    // The interposer holds this object's address, and a copy would close the descriptor a second
    // time.
    CSimKernelLink(const CSimKernelLink&) = delete;
    CSimKernelLink& operator=(const CSimKernelLink&) = delete;

    int Fd() const { return m_lFd; }

private:
    // Runs under the interposer's lock, so nothing called from here may use ioctl or detach. The
    // result is 0 or an errno code.
    static int Handler(void* pvContext, unsigned long dwRequest, void* pvArg)
    {
        CSimKernelLink* po = static_cast<CSimKernelLink*>(pvContext);
        return po->m_poCard->Request(po->m_lFd, po->m_qwRequests, dwRequest, pvArg, po->m_rRecorder);
    }

    int m_lFd;
    std::shared_ptr<CSimKernelCard> m_poCard;
    CSimCallRecorder& m_rRecorder;
    // Counted per handle, not per card; Request compares it with fail_after.
    uint64_t m_qwRequests = 0;
    KDRV_ATTACH m_pfnAttach = nullptr;
    KDRV_DETACH m_pfnDetach = nullptr;
    bool m_bAttached = false;
};

// The card models of this load of the library, made at the first handle.
class CSimKernelDriver {
public:
    static CSimKernelDriver& Instance()
    {
        static CSimKernelDriver s_o;
        return s_o;
    }
    std::shared_ptr<CSimKernelCard> Card(const CSimCard& rCard)
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        // The lock covers lookup and construction, so two threads cannot build two models with
        // separate state for one card.
        std::shared_ptr<CSimKernelCard>& rpo = m_mapCards[&rCard];
        if (!rpo)
            rpo = std::make_shared<CSimKernelCard>(rCard, SimKernelConfig(rCard, nullptr));
        return rpo;
    }

private:
    std::mutex m_oMutex;
    std::map<const CSimCard*, std::shared_ptr<CSimKernelCard>> m_mapCards;
};

int NewDescriptor()
{
    int lFd = memfd_create("zelm-kdrv", MFD_CLOEXEC);
    // Example: with stdin closed the memfd may get 0; the duplicate gets the lowest free number
    // from 3 up, and 0 is closed again. A failed duplicate returns -1.
    if (lFd >= 0 && lFd < 3) {
        // 0 means "no descriptor" to the program; stay clear of the standard streams.
        const int lHigh = fcntl(lFd, F_DUPFD_CLOEXEC, 3);
        close(lFd);
        lFd = lHigh;
    }
    return lFd;
}

} // namespace

uint32_t SimKernelHandleParam(const CSimCard& rCard, std::shared_ptr<void>& rpoLink, CSimCallRecorder& rRecorder,
                              int64_t& rllValue, std::string& rsError)
{
    const CSimCard& c = rCard;
    if (c.IsDemo()) {
        rsError = "a demo card has no kernel driver";
        return DRV_ERR_NOT_SUPPORTED;
    }
    if (!IsOlderSeries(c.Series())) {
        rsError = "the kernel driver of the series 7-10 is not simulated";
        return DRV_ERR_NOT_SUPPORTED;
    }
    const SIMKERNELCONFIG oConfig = SimKernelConfig(c, nullptr);
    if (oConfig.bHandleError) {
        rsError = "kernel handle not available on " + c.Describe();
        return DRV_ERR_NOT_SUPPORTED;
    }
    if (oConfig.bHandleValue) {
        rllValue = oConfig.llHandleValue;
        return 0;
    }
    if (!rpoLink) {
        const int lFd = NewDescriptor();
        if (lFd < 0) {
            rsError = "no descriptor for the kernel driver";
            return DRV_ERR_NOT_SUPPORTED;
        }
        rpoLink = std::make_shared<CSimKernelLink>(lFd, CSimKernelDriver::Instance().Card(c), rRecorder);
    }
    rllValue = static_cast<CSimKernelLink*>(rpoLink.get())->Fd();
    return 0;
}

void SimKernelPrepareCard(CSimCard& rCard, CSimDiagnostics& rDiag, const std::string& sOrigin, int lLine)
{
    std::vector<std::string> vecErrors;
    SimKernelConfig(rCard, &vecErrors);
    for (const std::string& s : vecErrors)
        rDiag.Report(sOrigin, lLine, "card '" + rCard.Id() + "': " + s);
    if (!IsOlderSeries(rCard.Series()))
        return;
    std::vector<uint8_t> vecEeprom;
    if (CSimKernelCard::LoadEeprom(rCard, vecEeprom))
        for (const auto& kv : CSimKernelCard::FirmwareRegisters(vecEeprom.data(), rCard))
            rCard.SetRegister(kv.first, kv.second);
}
