/*
 * Keeps the driver library's handle and entry points in one shared table that loading fills,
 * unloading clears and the wrappers call through. A load publishes the table only when every name
 * was found, so the wrappers see either a complete binding or an empty one. Without a binding they
 * reach no driver code: opening gives null, closing does nothing and the others return
 * DRVLIB_ERR_NOT_LOADED. Device handles come from the loaded library, so close them before
 * unloading or loading again.
 */
#include "binding/drvlib.h"

#include <dlfcn.h>
#include <cstdlib>

// Read only at load time. Setting it to false later does not take back a ZELM_LOG_LEVEL that an
// earlier load put into the environment.
bool g_bDisableVJLogging = true;

namespace {

// Either every member is null or every member is set; hLib therefore stands for the whole binding
// in the loaded checks.
struct Binding {
    void* hLib = nullptr;
    ZELM_hOpen_t* hOpen = nullptr;
    ZELM_vClose_t* vClose = nullptr;
    ZELM_dwSetParam_i32_t* dwSetParam_i32 = nullptr;
    ZELM_dwSetParam_i64_t* dwSetParam_i64 = nullptr;
    ZELM_dwSetParam_ptr_t* dwSetParam_ptr = nullptr;
    ZELM_dwGetParam_i32_t* dwGetParam_i32 = nullptr;
    ZELM_dwGetParam_i64_t* dwGetParam_i64 = nullptr;
    ZELM_dwGetParam_ptr_t* dwGetParam_ptr = nullptr;
    ZELM_dwDefTransfer_i64_t* dwDefTransfer_i64 = nullptr;
    ZELM_dwInvalidateBuf_t* dwInvalidateBuf = nullptr;
    ZELM_dwGetErrorInfo_i32_t* dwGetErrorInfo_i32 = nullptr;
    ZELM_dwCalibration_t* dwCalibration = nullptr;
    ZELM_dwGetContBuf_i64_t* dwGetContBuf_i64 = nullptr;
    ZELM_dwDiscovery_t* dwDiscovery = nullptr;
    ZELM_dwSendIDNRequest_t* dwSendIDNRequest = nullptr;
    ZELM_dwReadConfig_t* dwReadConfig = nullptr;
    ZELM_dwWriteConfig_t* dwWriteConfig = nullptr;
};

// Written only by load and unload (GUI thread, no workers running), read-only otherwise.
Binding g_oBinding;

// T is deduced from the field passed in, so the cast follows that field's declared type. dlsym
// knows only the name: a field declared with the wrong signature still binds and goes wrong at the
// call.
template <typename T>
bool Bind(void* hLib, const char* szName, T*& pfn)
{
    pfn = reinterpret_cast<T*>(dlsym(hLib, szName));
    return pfn != nullptr;
}

} // namespace

uint32_t DrvLib_dwLoad()
{
    if (g_bDisableVJLogging)
        setenv("ZELM_LOG_LEVEL", "0", 1);

    // dlopen on a library that is still open would only raise its reference count and hand back
    // the same instance. Unloading first also means that a failed load leaves nothing bound, not
    // the previous binding.
    if (g_oBinding.hLib)
        DrvLib_vUnload();

    // RTLD_NOW resolves the library's own undefined symbols here, so an unmet dependency shows up
    // as DRV_LOAD_NO_LIBRARY and not in the middle of a later call.
    void* hLib = dlopen("libzelm_linux.so", RTLD_NOW);
    if (!hLib)
        return DRV_LOAD_NO_LIBRARY;

    // Filled locally, so a partial set of pointers never reaches the wrappers.
    Binding b;
    b.hLib = hLib;
    // Every lookup is made (in this order), so that one missing name fails the load.
    bool bAll = true;
    bAll &= Bind(hLib, "zelm_hOpen", b.hOpen);
    bAll &= Bind(hLib, "zelm_vClose", b.vClose);
    bAll &= Bind(hLib, "zelm_dwSetParam_i32", b.dwSetParam_i32);
    bAll &= Bind(hLib, "zelm_dwSetParam_i64", b.dwSetParam_i64);
    bAll &= Bind(hLib, "zelm_dwSetParam_ptr", b.dwSetParam_ptr);
    bAll &= Bind(hLib, "zelm_dwGetParam_i32", b.dwGetParam_i32);
    bAll &= Bind(hLib, "zelm_dwGetParam_i64", b.dwGetParam_i64);
    bAll &= Bind(hLib, "zelm_dwGetParam_ptr", b.dwGetParam_ptr);
    bAll &= Bind(hLib, "zelm_dwDefTransfer_i64", b.dwDefTransfer_i64);
    bAll &= Bind(hLib, "zelm_dwInvalidateBuf", b.dwInvalidateBuf);
    bAll &= Bind(hLib, "zelm_dwGetErrorInfo_i32", b.dwGetErrorInfo_i32);
    bAll &= Bind(hLib, "zelm_dwCalibration", b.dwCalibration);
    bAll &= Bind(hLib, "zelm_dwGetContBuf_i64", b.dwGetContBuf_i64);
    bAll &= Bind(hLib, "zelm_dwDiscovery", b.dwDiscovery);
    bAll &= Bind(hLib, "zelm_dwSendIDNRequest", b.dwSendIDNRequest);
    bAll &= Bind(hLib, "zelm_dwReadConfig", b.dwReadConfig);
    bAll &= Bind(hLib, "zelm_dwWriteConfig", b.dwWriteConfig);
    if (!bAll) {
        // The pointers already found die with the local copy; g_oBinding is still empty at this
        // point.
        dlclose(hLib);
        return DRV_LOAD_MISSING_ENTRY;
    }
    g_oBinding = b;
    return DRV_LOAD_OK;
}

void DrvLib_vUnload()
{
    // Makes a repeated unload, or one after a failed load, harmless.
    if (!g_oBinding.hLib)
        return;
    dlclose(g_oBinding.hLib);
    // The old pointers lead into code that may now be unmapped; nulling them sends later wrapper
    // calls to their not-loaded result.
    g_oBinding = Binding();
}

bool DrvLib_bIsLoaded()
{
    return g_oBinding.hLib != nullptr;
}

// Null does not tell a missing library from an open that the driver itself answered with null;
// DrvLib_bIsLoaded separates the two.
drv_handle DrvLib_hOpen(const char* szDeviceName)
{
    return g_oBinding.hOpen ? g_oBinding.hOpen(szDeviceName) : nullptr;
}

void DrvLib_vClose(drv_handle hDevice)
{
    if (g_oBinding.vClose)
        g_oBinding.vClose(hDevice);
}

// Calls the bound entry point, or reports that the library is not loaded.
#define DRVLIB_CALL(pfn, ...) (g_oBinding.pfn ? g_oBinding.pfn(__VA_ARGS__) : DRVLIB_ERR_NOT_LOADED)

// The pointer is tested and then read again for the call, without a lock, which is why no worker
// may be running during a load or unload. This holds for the wrappers below too.
uint32_t DrvLib_dwSetParam_i32(drv_handle hDevice, int32_t lRegister, int32_t lValue)
{
    return DRVLIB_CALL(dwSetParam_i32, hDevice, lRegister, lValue);
}

uint32_t DrvLib_dwSetParam_i64(drv_handle hDevice, int32_t lRegister, int64_t llValue)
{
    return DRVLIB_CALL(dwSetParam_i64, hDevice, lRegister, llValue);
}

// When the library is not loaded, *plValue keeps its old content, so check the return code before
// using it. The same goes for the output arguments of the other wrappers.
uint32_t DrvLib_dwGetParam_i32(drv_handle hDevice, int32_t lRegister, int32_t* plValue)
{
    return DRVLIB_CALL(dwGetParam_i32, hDevice, lRegister, plValue);
}

uint32_t DrvLib_dwGetParam_i64(drv_handle hDevice, int32_t lRegister, int64_t* pllValue)
{
    return DRVLIB_CALL(dwGetParam_i64, hDevice, lRegister, pllValue);
}

uint32_t DrvLib_dwGetParam_ptr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen)
{
    return DRVLIB_CALL(dwGetParam_ptr, hDevice, lRegister, pvValue, qwLen);
}

uint32_t DrvLib_dwDefTransfer_i64(drv_handle hDevice, uint32_t dwBufType, uint32_t dwDirection, uint32_t dwNotifySize,
                                  void* pvDataBuffer, uint64_t qwBrdOffs, uint64_t qwTransferLen)
{
    return DRVLIB_CALL(dwDefTransfer_i64, hDevice, dwBufType, dwDirection, dwNotifySize, pvDataBuffer, qwBrdOffs,
                       qwTransferLen);
}

uint32_t DrvLib_dwGetErrorInfo_i32(drv_handle hDevice, uint32_t* pdwErrorReg, int32_t* plErrorValue,
                                   char* pszErrorTextBuffer)
{
    return DRVLIB_CALL(dwGetErrorInfo_i32, hDevice, pdwErrorReg, plErrorValue, pszErrorTextBuffer);
}

// The callback is handed straight to the driver and is not called when the library is not loaded.
uint32_t DrvLib_dwCalibration(drv_handle hDevice, uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne,
                              int64_t llZero, ZELM_PROGRESS_CALLBACK pfnCallback)
{
    return DRVLIB_CALL(dwCalibration, hDevice, qwFixed, dwFixed, llMinusOne, llZero, pfnCallback);
}

uint32_t DrvLib_dwGetContBuf_i64(drv_handle hDevice, uint32_t dwBufType, void** ppvDataBuffer,
                                 uint64_t* pqwContBufLen)
{
    return DRVLIB_CALL(dwGetContBuf_i64, hDevice, dwBufType, ppvDataBuffer, pqwContBufLen);
}

uint32_t DrvLib_dwDiscovery(char** pszVisaList, uint32_t dwCount, uint32_t dwStringLen, uint32_t dwTimeoutMs)
{
    return DRVLIB_CALL(dwDiscovery, pszVisaList, dwCount, dwStringLen, dwTimeoutMs);
}

uint32_t DrvLib_dwSendIDNRequest(char** pszIdnList, uint32_t dwCount, uint32_t dwStringLen)
{
    return DRVLIB_CALL(dwSendIDNRequest, pszIdnList, dwCount, dwStringLen);
}

uint32_t DrvLib_dwReadConfig(drv_handle hDevice, uint32_t dwArea, void* pvBuffer, uint32_t dwLen, uint64_t qwReserved)
{
    return DRVLIB_CALL(dwReadConfig, hDevice, dwArea, pvBuffer, dwLen, qwReserved);
}

uint32_t DrvLib_dwWriteConfig(drv_handle hDevice, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                              ZELM_PROGRESS_CALLBACK pfnCallback)
{
    return DRVLIB_CALL(dwWriteConfig, hDevice, dwArea, pcData, dwLen, pfnCallback);
}
