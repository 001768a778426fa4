// Run-time binding of the card driver library "libzelm_linux.so" and one thin
// wrapper per entry point the program calls.
#ifndef ZELM_DRVLIB_H
#define ZELM_DRVLIB_H

#include "driverdefs/drvdefs.h"

// Returned by a wrapper when the library is not loaded (never by the driver).
#define DRVLIB_ERR_NOT_LOADED 0xE0000001u

// Do not let the driver library log this program's own calls: when true,
// DrvLib_dwLoad sets ZELM_LOG_LEVEL to "0" before loading the library.
extern bool g_bDisableVJLogging;

// Loads the library and binds all 17 entry points.
// Returns DRV_LOAD_OK, DRV_LOAD_NO_LIBRARY or DRV_LOAD_MISSING_ENTRY.
uint32_t DrvLib_dwLoad();
void DrvLib_vUnload();
bool DrvLib_bIsLoaded();

drv_handle DrvLib_hOpen(const char* szDeviceName);
void DrvLib_vClose(drv_handle hDevice);
uint32_t DrvLib_dwSetParam_i32(drv_handle hDevice, int32_t lRegister, int32_t lValue);
uint32_t DrvLib_dwSetParam_i64(drv_handle hDevice, int32_t lRegister, int64_t llValue);
uint32_t DrvLib_dwGetParam_i32(drv_handle hDevice, int32_t lRegister, int32_t* plValue);
uint32_t DrvLib_dwGetParam_i64(drv_handle hDevice, int32_t lRegister, int64_t* pllValue);
uint32_t DrvLib_dwGetParam_ptr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen);
uint32_t DrvLib_dwDefTransfer_i64(drv_handle hDevice, uint32_t dwBufType, uint32_t dwDirection, uint32_t dwNotifySize,
                                  void* pvDataBuffer, uint64_t qwBrdOffs, uint64_t qwTransferLen);
uint32_t DrvLib_dwGetErrorInfo_i32(drv_handle hDevice, uint32_t* pdwErrorReg, int32_t* plErrorValue,
                                   char* pszErrorTextBuffer);
uint32_t DrvLib_dwCalibration(drv_handle hDevice, uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne,
                              int64_t llZero, ZELM_PROGRESS_CALLBACK pfnCallback);
uint32_t DrvLib_dwGetContBuf_i64(drv_handle hDevice, uint32_t dwBufType, void** ppvDataBuffer,
                                 uint64_t* pqwContBufLen);
uint32_t DrvLib_dwDiscovery(char** pszVisaList, uint32_t dwCount, uint32_t dwStringLen, uint32_t dwTimeoutMs);
uint32_t DrvLib_dwSendIDNRequest(char** pszIdnList, uint32_t dwCount, uint32_t dwStringLen);
uint32_t DrvLib_dwReadConfig(drv_handle hDevice, uint32_t dwArea, void* pvBuffer, uint32_t dwLen, uint64_t qwReserved);
uint32_t DrvLib_dwWriteConfig(drv_handle hDevice, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                              ZELM_PROGRESS_CALLBACK pfnCallback);

#endif
