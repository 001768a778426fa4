// Vocabulary of the card driver library interface: handle type, entry point
// signatures, shared register numbers, buffer types, command words, error codes
// and load results. Shared by the card access layer and the stand-in driver.
#ifndef ZELM_DRVDEFS_H
#define ZELM_DRVDEFS_H

#include <cstdint>

// Opaque driver handle; null addresses the driver as a whole (and, right after
// a failed open, the card whose open failed).
typedef void* drv_handle;

// Progress callback of the calibration and the firmware write; called on the
// thread that made the call. A non-zero answer asks the driver to stop.
typedef int32_t (*ZELM_PROGRESS_CALLBACK)(const char* pszText, double dPercent);

// ----- entry point signatures (bound with dlsym by name) -----
typedef drv_handle (ZELM_hOpen_t)(const char* szDeviceName);
typedef void (ZELM_vClose_t)(drv_handle hDevice);
typedef uint32_t (ZELM_dwSetParam_i32_t)(drv_handle hDevice, int32_t lRegister, int32_t lValue);
typedef uint32_t (ZELM_dwSetParam_i64_t)(drv_handle hDevice, int32_t lRegister, int64_t llValue);
typedef uint32_t (ZELM_dwSetParam_ptr_t)(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen);
typedef uint32_t (ZELM_dwGetParam_i32_t)(drv_handle hDevice, int32_t lRegister, int32_t* plValue);
typedef uint32_t (ZELM_dwGetParam_i64_t)(drv_handle hDevice, int32_t lRegister, int64_t* pllValue);
typedef uint32_t (ZELM_dwGetParam_ptr_t)(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen);
typedef uint32_t (ZELM_dwDefTransfer_i64_t)(drv_handle hDevice, uint32_t dwBufType, uint32_t dwDirection,
                                            uint32_t dwNotifySize, void* pvDataBuffer, uint64_t qwBrdOffs,
                                            uint64_t qwTransferLen);
typedef uint32_t (ZELM_dwInvalidateBuf_t)(drv_handle hDevice, uint32_t dwBufType);
typedef uint32_t (ZELM_dwGetErrorInfo_i32_t)(drv_handle hDevice, uint32_t* pdwErrorReg, int32_t* plErrorValue,
                                             char* pszErrorTextBuffer);
typedef uint32_t (ZELM_dwCalibration_t)(drv_handle hDevice, uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne,
                                        int64_t llZero, ZELM_PROGRESS_CALLBACK pfnCallback);
typedef uint32_t (ZELM_dwGetContBuf_i64_t)(drv_handle hDevice, uint32_t dwBufType, void** ppvDataBuffer,
                                           uint64_t* pqwContBufLen);
typedef uint32_t (ZELM_dwDiscovery_t)(char** pszVisaList, uint32_t dwCount, uint32_t dwStringLen, uint32_t dwTimeoutMs);
typedef uint32_t (ZELM_dwSendIDNRequest_t)(char** pszIdnList, uint32_t dwCount, uint32_t dwStringLen);
typedef uint32_t (ZELM_dwReadConfig_t)(drv_handle hDevice, uint32_t dwArea, void* pvBuffer, uint32_t dwLen,
                                       uint64_t qwReserved);
typedef uint32_t (ZELM_dwWriteConfig_t)(drv_handle hDevice, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                                        ZELM_PROGRESS_CALLBACK pfnCallback);

// Longest error text the driver writes into the caller's buffer (with the zero).
#define ZELM_ERRORTEXT_LEN 200

// ----- buffer types and directions -----
#define BUFTYPE_DATA        1000
#define BUFTYPE_LOGTEXT     4000
#define DIR_PCTOCARD        0
#define DIR_CARDTOPC        1

// ----- shared registers -----
#define REG_COMMAND                 100
#define REG_DATA_AVAIL_BYTES        200
#define REG_DATA_DONE_BYTES         202
#define REG_MODULES                 1100
#define REG_CHANNELS_PER_MODULE     1110
#define REG_BITS_PER_SAMPLE         1125
#define REG_QUARTZ1_HZ              1150
#define REG_QUARTZ2_HZ              1151
#define REG_DEMO_CARD               1175
#define REG_DRIVER_VERSION          1200
#define REG_KERNEL_VERSION          1210
#define REG_DRIVER_TYPE             1220
#define REG_CARD_TYPE               2000
#define REG_FNC_TYPE                2001
#define REG_BASE_VERSION            2010
#define REG_EXT_MODULE_VERSION      2011
#define REG_MODULE_A_VERSION        2012
#define REG_MODULE_B_VERSION        2013
#define REG_BASE_PCB                2014
#define REG_MODULE_A_PCB            2015
#define REG_MODULE_B_PCB            2016
#define REG_EXT_MODULE_PCB          2017
#define REG_OPT_MODULE_VERSION      2018
#define REG_OPT_MODULE_PCB          2019
#define REG_PRODUCTION_DATE         2020
#define REG_CALIBRATION_DATE        2025
#define REG_ONBOARD_CALIB_DATE      2026
#define REG_SERIAL_NUMBER           2030
#define REG_PCI_INFO0               2040   // ... 2043
#define REG_PCIE_INFO0              2050   // ... 2054
#define REG_PXI_SLOT                2055
#define REG_MAX_SAMPLING_RATE       2100
#define REG_MEM_SIZE                2110
#define REG_FEATURES                2120
#define REG_EXT_FEATURES            2121
#define REG_PATH_RANGES             3000
#define REG_PATH_FEATURES           3101
#define REG_AO_OUTPUT_FEATURES      3102
#define REG_DI_INPUT_FEATURES       3103
#define REG_ANALOG_PATHS            3120
#define REG_ANALOG_PATH_SELECT      3121
#define REG_CUSTOM_MODIFICATION     3130
#define REG_RANGE_MIN0              4000   // + range
#define REG_RANGE_MAX0              4100
#define REG_OFFSET_MIN0             4200
#define REG_OFFSET_MAX0             4300
#define REG_EXT_CLOCK_FEATURES0     20205  // ... 20206
#define REG_EXT_TRIG_FEATURES0      40520  // ... 40524
#define REG_DI_THRESHOLD_MIN        42420
#define REG_DI_THRESHOLD_MAX        42421
#define REG_TIMESTAMP_FEATURES      47001
#define REG_SYNC_CONNECTOR_COUNT    48990
#define REG_SYNC_CARD_INDEX0        49000  // + connector
#define REG_SYNC_CABLE0             49100  // + connector
#define REG_ENUM_INIT               200122
#define REG_MAPPING_STATE           200124
#define REG_KERNEL_HANDLE           200131
#define REG_CARD_LED                201500
#define REG_FW_MAIN_CONTROL         210000
#define REG_FW_MAIN_CONTROL_GOLDEN  210001
#define REG_FW_MAIN_CONTROL_ACTIVE  210002
#define REG_FW_CLOCK                210010
#define REG_FW_CONFIG               210020
#define REG_FW_MODULE_A             210030
#define REG_FW_MODULE_B             210031
#define REG_FW_MODULE_A_ACTIVE      210032
#define REG_FW_MODULE_B_ACTIVE      210033
#define REG_FW_EXTENSION            210050
#define REG_FW_EXTENSION_ACTIVE     210052
#define REG_FW_POWER                210060
#define REG_FW_POWER_ACTIVE         210062
#define REG_FW_VARIANT_COUNT        210100
#define REG_FW_VARIANT_INDEX        210101
#define REG_FW_VARIANT_TEXT         210102
#define REG_FW_VARIANT_INFO         210103
#define REG_MEMORY_TEST_MODE        270000
#define REG_TIMEOUT                 295130
#define REG_DRIVER_LOG_RELOAD       299998
#define REG_DRIVER_LOG_LEVEL        299999
#define REG_BOX_TYPE                400000
#define REG_BOX_SERIAL              400001
#define REG_BOX_DATE                400002
#define REG_BOX_HW_VERSION          400003
#define REG_BOX_FW_VERSION          400004
#define REG_BOX_FEATURES            400005
#define REG_BOX_CUSTOM              400006
#define REG_WAKE_ON_LAN             400007
#define REG_BOX_MAC                 400008
#define REG_BOX_LED                 400009
#define REG_MULTI_PURPOSE_FEATURES0 600300 // + line

// ----- values of REG_COMMAND -----
#define CMD_CARD_RESET          0x00001
#define CMD_CARD_WRITESETUP     0x00002
#define CMD_CARD_START          0x00004
#define CMD_CARD_ENABLETRIGGER  0x00008
#define CMD_CARD_STOP           0x00040
#define CMD_DATA_STARTDMA       0x10000
#define CMD_DATA_WAITDMA        0x20000
#define CMD_DATA_STOPDMA        0x40000

// ----- registers of single jobs (calibration, FIFO speed test) -----
#define REG_RUN_MODE            9500    // FIFO speed test: 16 towards the computer, 2048 towards the card
#define REG_CHANNEL_ENABLE      11000   // 64-bit mask of the enabled channels
#define REG_CALIB_DONE          50010   // written 0 after a successful calibration
#define REG_BUS_TEST_MODE       200121  // 1: the card streams in its internal full-speed bus test mode

// ----- sensors (monitor) -----
#define REG_SENSOR_MASK_A       510000  // 64-bit: which sensors the card has
#define REG_SENSOR_MASK_B       510001
#define REG_BOX_FAN0            400013  // LAN box, read through the card's handle
#define REG_BOX_FAN1            400014
#define REG_BOX_TEMPERATURE     400015

// Fixed arguments of zelm_dwCalibration; the library refuses other values.
#define CALIB_FIXED_ARG64       0x0000A5C1ULL   // a 32-bit value passed in the 64-bit argument
#define CALIB_FIXED_ARG32       0x00000C01u

// ----- driver error codes interpreted by the program -----
#define DRV_ERR_OK                 0
#define DRV_ERR_NO_DEVICE          10
#define DRV_ERR_IN_USE             11
#define DRV_ERR_POWER_CYCLE        66
#define DRV_ERR_NET_TIMEOUT        67
#define DRV_ERR_ACCESS_RESTRICTED  69
#define DRV_ERR_TIMEOUT            263

// ----- further driver error codes (callers only show their texts) -----
#define DRV_ERR_UNKNOWN_REGISTER   0x100  // the device has no such register
#define DRV_ERR_INVALID_VALUE      0x101  // value not allowed for the register
#define DRV_ERR_ACCESS_MODE        0x102  // register is read-only or write-only
#define DRV_ERR_INVALID_HANDLE     0x103  // the handle is not open
#define DRV_ERR_INVALID_ARGUMENT   0x104  // null pointer, bad buffer type or length
#define DRV_ERR_NOT_SUPPORTED      0x105  // function not available for this device

// ----- results of DrvLib_dwLoad -----
#define DRV_LOAD_OK              0
#define DRV_LOAD_NO_LIBRARY      3
#define DRV_LOAD_MISSING_ENTRY   4

// Card type code: series in bits 16-23, family in 8-15, model in 0-7.
#define CARDTYPE_SERIES(lType) (((lType) >> 16) & 0xFF)
#define CARDTYPE_IS_FAMILY(lType) (((lType) & 0xFF) == 0)

#endif
