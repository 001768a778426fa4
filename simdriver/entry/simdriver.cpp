// The exported entry points of the stand-in driver library: each one hands
// the call to the simulator and, when the trace or the driver's call logging
// is on, records one line with its arguments, result and outputs.
#include <cstring>
#include <string>
#include <type_traits>

#include "driverdefs/drvdefs.h"
#include "entry/simcore.h"

// Passes every exported call to the one CSimCore instance, takes the result, and only then asks
// whether a line is to be recorded, so the line can show the result and the outputs. No state is
// kept here; it all lives in the core. The small formatters below build the lines in a common
// layout: function name, arguments, then the result after an arrow and the outputs, where there
// are any. The numeric getters and the error query work on local variables, which separates null
// output pointers and the trace from the caller's memory.
#define ZELM_EXPORT __attribute__((visibility("default")))

// Declared through the shared signature types, so that a definition that
// differs from the program's view fails to compile.
extern "C" {
// Each declaration uses a function type, which can declare a function but not define it, so the
// definitions below spell out their parameters. With C linkage a differing parameter list is a
// conflict; with C++ linkage it would quietly become an overload. The definitions take over the
// export attribute from here.
ZELM_EXPORT ZELM_hOpen_t zelm_hOpen;
ZELM_EXPORT ZELM_vClose_t zelm_vClose;
ZELM_EXPORT ZELM_dwSetParam_i32_t zelm_dwSetParam_i32;
ZELM_EXPORT ZELM_dwSetParam_i64_t zelm_dwSetParam_i64;
ZELM_EXPORT ZELM_dwSetParam_ptr_t zelm_dwSetParam_ptr;
ZELM_EXPORT ZELM_dwGetParam_i32_t zelm_dwGetParam_i32;
ZELM_EXPORT ZELM_dwGetParam_i64_t zelm_dwGetParam_i64;
ZELM_EXPORT ZELM_dwGetParam_ptr_t zelm_dwGetParam_ptr;
ZELM_EXPORT ZELM_dwDefTransfer_i64_t zelm_dwDefTransfer_i64;
#ifndef ZELM_SIM_NO_INVALIDATEBUF
// The same condition encloses the definition below; keep the two in step. With the macro set, the
// library has no such symbol, and a lookup by name finds nothing.
ZELM_EXPORT ZELM_dwInvalidateBuf_t zelm_dwInvalidateBuf;
#endif
ZELM_EXPORT ZELM_dwGetErrorInfo_i32_t zelm_dwGetErrorInfo_i32;
ZELM_EXPORT ZELM_dwCalibration_t zelm_dwCalibration;
ZELM_EXPORT ZELM_dwGetContBuf_i64_t zelm_dwGetContBuf_i64;
ZELM_EXPORT ZELM_dwDiscovery_t zelm_dwDiscovery;
ZELM_EXPORT ZELM_dwSendIDNRequest_t zelm_dwSendIDNRequest;
ZELM_EXPORT ZELM_dwReadConfig_t zelm_dwReadConfig;
ZELM_EXPORT ZELM_dwWriteConfig_t zelm_dwWriteConfig;
}

// The match must be exact, so giving one of these three names another function's type stops the
// build here.
static_assert(std::is_same<decltype(&zelm_hOpen), ZELM_hOpen_t*>::value, "zelm_hOpen");
static_assert(std::is_same<decltype(&zelm_dwGetErrorInfo_i32), ZELM_dwGetErrorInfo_i32_t*>::value, "GetErrorInfo");
static_assert(std::is_same<decltype(&zelm_dwWriteConfig), ZELM_dwWriteConfig_t*>::value, "zelm_dwWriteConfig");

namespace {

CSimCore& Core() { return CSimCore::Instance(); }

// Has no leading space, unlike the other helpers, because callers put one after the function name.
// It uses only the handle's numeric value, so it also works on a closed handle; null gives "h=0".
std::string H(drv_handle h) { return "h=" + std::to_string(CSimCore::HandleNumber(h)); }
// The leading space lets the pieces be chained: N("reg", 5) gives " reg=5".
std::string N(const char* pszName, long long ll) { return std::string(" ") + pszName + "=" + std::to_string(ll); }
// For unsigned values: a 64-bit length with all bits set prints as 18446744073709551615, where N
// would show -1.
std::string U(const char* pszName, unsigned long long qw) { return std::string(" ") + pszName + "=" + std::to_string(qw); }
// Tells only whether a pointer was given; its address and contents stay out of the line.
std::string P(const char* pszName, const void* pv) { return std::string(" ") + pszName + (pv ? "=set" : "=null"); }
std::string R(uint32_t dw) { return " -> " + std::to_string(dw); }

} // namespace

extern "C" {

drv_handle zelm_hOpen(const char* szDeviceName)
{
    drv_handle h = Core().Open(szDeviceName);
    if (Core().IsRecording())
        Core().Record("zelm_hOpen name=" + CSimTrace::Quote(szDeviceName) + " -> " + H(h));
    return h;
}

// The handle is already closed when the line is built, which works because H does not look behind
// it.
void zelm_vClose(drv_handle hDevice)
{
    Core().Close(hDevice);
    if (Core().IsRecording())
        Core().Record("zelm_vClose " + H(hDevice));
}

// The value is widened with its sign: the bit pattern 0x80000000 reaches the core as -2147483648,
// not as 2147483648.
uint32_t zelm_dwSetParam_i32(drv_handle hDevice, int32_t lRegister, int32_t lValue)
{
    uint32_t dw = Core().SetParam(hDevice, lRegister, lValue);
    if (Core().IsRecording())
        Core().Record("zelm_dwSetParam_i32 " + H(hDevice) + N("reg", lRegister) + N("val", lValue) + R(dw));
    return dw;
}

uint32_t zelm_dwSetParam_i64(drv_handle hDevice, int32_t lRegister, int64_t llValue)
{
    uint32_t dw = Core().SetParam(hDevice, lRegister, llValue);
    if (Core().IsRecording())
        Core().Record("zelm_dwSetParam_i64 " + H(hDevice) + N("reg", lRegister) + N("val", llValue) + R(dw));
    return dw;
}

uint32_t zelm_dwSetParam_ptr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen)
{
    uint32_t dw = Core().SetParamPtr(hDevice, lRegister, pvValue, qwLen);
    if (Core().IsRecording())
        Core().Record("zelm_dwSetParam_ptr " + H(hDevice) + N("reg", lRegister) + P("ptr", pvValue) + U("len", qwLen) + R(dw));
    return dw;
}

uint32_t zelm_dwGetParam_i32(drv_handle hDevice, int32_t lRegister, int32_t* plValue)
{
    int64_t ll = 0;
    // A null plValue goes on as null, so that the core decides on the error. The write below
    // relies on this: the core must not answer 0 for a null pointer.
    uint32_t dw = Core().GetParam(hDevice, lRegister, plValue ? &ll : nullptr, false);
    // On failure the caller's variable keeps its old value. The false above limits the core to
    // values that fit 32 bits, signed or unsigned, so the cast loses no bits: 4294967295 is handed
    // out as -1, and the trace shows -1 too.
    if (dw == 0)
        *plValue = static_cast<int32_t>(ll);
    if (Core().IsRecording())
        Core().Record("zelm_dwGetParam_i32 " + H(hDevice) + N("reg", lRegister) + R(dw) +
                      (dw == 0 ? N("val", static_cast<int32_t>(ll)) : std::string()));
    return dw;
}

// Handles null and failure like the 32-bit getter, but passes true, so the full 64-bit value goes
// out without narrowing.
uint32_t zelm_dwGetParam_i64(drv_handle hDevice, int32_t lRegister, int64_t* pllValue)
{
    int64_t ll = 0;
    uint32_t dw = Core().GetParam(hDevice, lRegister, pllValue ? &ll : nullptr, true);
    if (dw == 0)
        *pllValue = ll;
    if (Core().IsRecording())
        Core().Record("zelm_dwGetParam_i64 " + H(hDevice) + N("reg", lRegister) + R(dw) +
                      (dw == 0 ? N("val", ll) : std::string()));
    return dw;
}

uint32_t zelm_dwGetParam_ptr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen)
{
    uint32_t dw = Core().GetParamPtr(hDevice, lRegister, pvValue, qwLen);
    // The value is read back from the caller's buffer as text, and only after result 0, since a
    // failed call may not have filled it.
    if (Core().IsRecording())
        Core().Record("zelm_dwGetParam_ptr " + H(hDevice) + N("reg", lRegister) + U("len", qwLen) + R(dw) +
                      (dw == 0 ? " val=" + CSimTrace::Quote(static_cast<const char*>(pvValue)) : std::string()));
    return dw;
}

uint32_t zelm_dwDefTransfer_i64(drv_handle hDevice, uint32_t dwBufType, uint32_t dwDirection, uint32_t dwNotifySize,
                                void* pvDataBuffer, uint64_t qwBrdOffs, uint64_t qwTransferLen)
{
    uint32_t dw = Core().DefTransfer(hDevice, dwBufType, dwDirection, dwNotifySize, pvDataBuffer, qwBrdOffs, qwTransferLen);
    if (Core().IsRecording()) {
        std::string s = "zelm_dwDefTransfer_i64 " + H(hDevice) + U("buf", dwBufType) + U("dir", dwDirection) +
                        U("notify", dwNotifySize) + P("data", pvDataBuffer) + U("offs", qwBrdOffs) + U("len", qwTransferLen);
        // Only this buffer type is shown as text; for others the line says just whether a pointer
        // was given. The text counts as an argument, so it comes before the result.
        if (dwBufType == BUFTYPE_LOGTEXT && pvDataBuffer)
            s += " text=" + CSimTrace::Quote(static_cast<const char*>(pvDataBuffer), 200);
        Core().Record(s + R(dw));
    }
    return dw;
}

#ifndef ZELM_SIM_NO_INVALIDATEBUF
uint32_t zelm_dwInvalidateBuf(drv_handle hDevice, uint32_t dwBufType)
{
    uint32_t dw = Core().InvalidateBuf(hDevice, dwBufType);
    if (Core().IsRecording())
        Core().Record("zelm_dwInvalidateBuf " + H(hDevice) + U("buf", dwBufType) + R(dw));
    return dw;
}
#endif

// Each of the three outputs may be null independently: the core fills locals, and the trace shows
// them all even if the caller wanted none. Unlike in the getters, the outputs are written whatever
// the result is.
uint32_t zelm_dwGetErrorInfo_i32(drv_handle hDevice, uint32_t* pdwErrorReg, int32_t* plErrorValue,
                                 char* pszErrorTextBuffer)
{
    uint32_t dwReg = 0;
    int32_t lValue = 0;
    // Zero-filled, so it reads as an empty string if the core writes no text.
    char szText[ZELM_ERRORTEXT_LEN] = {};
    uint32_t dw = Core().GetErrorInfo(hDevice, &dwReg, &lValue, szText);
    if (pdwErrorReg)
        *pdwErrorReg = dwReg;
    if (plErrorValue)
        *plErrorValue = lValue;
    // Copies the text and its terminator only; bytes after that in the caller's buffer stay as
    // they were.
    if (pszErrorTextBuffer)
        memcpy(pszErrorTextBuffer, szText, strlen(szText) + 1);
    if (Core().IsRecording())
        Core().Record("zelm_dwGetErrorInfo_i32 " + H(hDevice) + R(dw) + U("reg", dwReg) + N("val", lValue) +
                      " text=" + CSimTrace::Quote(szText, ZELM_ERRORTEXT_LEN));
    return dw;
}

uint32_t zelm_dwCalibration(drv_handle hDevice, uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne, int64_t llZero,
                            ZELM_PROGRESS_CALLBACK pfnCallback)
{
    uint32_t dw = Core().Calibration(hDevice, qwFixed, dwFixed, llMinusOne, llZero, pfnCallback);
    // The line is written after the call returns, so lines for calls made from within the callback
    // come before it. The callback is cast to void* just for the null test in P; C++ leaves such
    // casts to the platform, and POSIX systems support them.
    if (Core().IsRecording())
        Core().Record("zelm_dwCalibration " + H(hDevice) + U("fixed64", qwFixed) + U("fixed32", dwFixed) +
                      N("minus1", llMinusOne) + N("zero", llZero) + P("callback", reinterpret_cast<void*>(pfnCallback)) + R(dw));
    return dw;
}

uint32_t zelm_dwGetContBuf_i64(drv_handle hDevice, uint32_t dwBufType, void** ppvDataBuffer, uint64_t* pqwContBufLen)
{
    uint32_t dw = Core().GetContBuf(hDevice, dwBufType, ppvDataBuffer, pqwContBufLen);
    // The length is read only after success and through a non-null pointer; otherwise the line
    // ends with the result.
    if (Core().IsRecording())
        Core().Record("zelm_dwGetContBuf_i64 " + H(hDevice) + U("buf", dwBufType) + R(dw) +
                      (dw == 0 && pqwContBufLen ? U("len", *pqwContBufLen) : std::string()));
    return dw;
}

// Takes no handle, so the line has no "h=" and the first U supplies the separating space. The
// strings in the list are not recorded.
uint32_t zelm_dwDiscovery(char** pszVisaList, uint32_t dwCount, uint32_t dwStringLen, uint32_t dwTimeoutMs)
{
    uint32_t dw = Core().Discovery(pszVisaList, dwCount, dwStringLen, dwTimeoutMs);
    if (Core().IsRecording())
        Core().Record("zelm_dwDiscovery" + U("count", dwCount) + U("len", dwStringLen) + U("timeout", dwTimeoutMs) + R(dw));
    return dw;
}

uint32_t zelm_dwSendIDNRequest(char** pszIdnList, uint32_t dwCount, uint32_t dwStringLen)
{
    uint32_t dw = Core().SendIDNRequest(pszIdnList, dwCount, dwStringLen);
    if (Core().IsRecording())
        Core().Record("zelm_dwSendIDNRequest" + U("count", dwCount) + U("len", dwStringLen) + R(dw));
    return dw;
}

uint32_t zelm_dwReadConfig(drv_handle hDevice, uint32_t dwArea, void* pvBuffer, uint32_t dwLen, uint64_t qwReserved)
{
    uint32_t dw = Core().ReadConfig(hDevice, dwArea, pvBuffer, dwLen, qwReserved);
    if (Core().IsRecording())
        Core().Record("zelm_dwReadConfig " + H(hDevice) + U("area", dwArea) + P("data", pvBuffer) + U("len", dwLen) +
                      U("reserved", qwReserved) + R(dw));
    return dw;
}

// Although pcData is a char pointer, it is traced with P and never quoted, so the data written
// stays out of the trace; only its length shows.
uint32_t zelm_dwWriteConfig(drv_handle hDevice, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                            ZELM_PROGRESS_CALLBACK pfnCallback)
{
    uint32_t dw = Core().WriteConfig(hDevice, dwArea, pcData, dwLen, pfnCallback);
    if (Core().IsRecording())
        Core().Record("zelm_dwWriteConfig " + H(hDevice) + U("area", dwArea) + P("data", pcData) + U("len", dwLen) +
                      P("callback", reinterpret_cast<void*>(pfnCallback)) + R(dw));
    return dw;
}

} // extern "C"
