#include <climits>

#include "tables/cardtables.h"
#include "binding/drvlib.h"
#include "kernel/kernelhandle.h"

using namespace zelmvjlinux;

CKernelHandleLinux* CreateKernelHandle(int32_t lCardType, drv_handle hDevice)
{
    int64_t llValue = 0;
    const uint32_t dwErr = DrvLib_dwGetParam_i64(hDevice, REG_KERNEL_HANDLE, &llValue);
    // Only a successful read of a value that can be a descriptor is one; an
    // error, -1 or a value beyond 32 bits would otherwise reach ioctl as some
    // other open file of the process.
    KERNELDEVICE* pstDevice = new KERNELDEVICE{0, nullptr, 0};
    if (dwErr == 0 && llValue >= 1 && llValue <= INT_MAX)
        pstDevice->lFd = static_cast<int32_t>(llValue);
    const int32_t lKind = IsOlderSeries(CardTypeSeries(lCardType)) ? KERNEL_KIND_OLDER : KERNEL_KIND_NEWER;
    return new CKernelHandleLinux(pstDevice, lKind);
}
