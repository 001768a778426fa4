// The simulated on-board memory of one card: sparse and bounded. The whole
// size is reserved as address space only; host memory is taken per 2 MiB chunk
// on the first write into it, up to a storage limit. Chunks never written read
// as zero. Reads apply the card's memory faults (flipped bits, bad words), so
// the same data read twice gives the same faults.
#ifndef ZELM_SIM_SIMXFER_MEMORY_H
#define ZELM_SIM_SIMXFER_MEMORY_H

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/simxfer_config.h"

class CSimXferMemory {
public:
    static const uint64_t s_qwChunk = uint64_t(2) << 20;

    // qwLimit: most bytes of chunks that may be stored (0 = no limit).
    CSimXferMemory(uint64_t qwSize, uint64_t qwLimit, const std::vector<SIMXFER_FLIP>& rvecFlips,
                   const std::vector<SIMXFER_BADWORDS>& rvecBadWords);
    ~CSimXferMemory();
    CSimXferMemory(const CSimXferMemory&) = delete;
    CSimXferMemory& operator=(const CSimXferMemory&) = delete;

    uint64_t Size() const { return m_qwSize; }
    uint64_t StoredBytes() const { return m_qwStoredChunks * s_qwChunk; }

    // The range must lie inside the memory (the caller checks). Both return 0,
    // or a code with a text: SIMXFER_ERR_MEMLIMIT when a write would store more
    // than the limit (nothing is written then), SIMXFER_ERR_NOMEM when the
    // address space cannot be reserved.
    uint32_t Write(uint64_t qwAddr, const void* pvSource, uint64_t qwLen, std::string& rsError);
    uint32_t Read(uint64_t qwAddr, void* pvTarget, uint64_t qwLen, std::string& rsError);

private:
    uint32_t Reserve(std::string& rsError);
    void ApplyFaults(uint64_t qwAddr, uint8_t* pbyTarget, uint64_t qwLen) const;

    uint64_t m_qwSize;
    uint64_t m_qwLimit;
    std::vector<SIMXFER_FLIP> m_vecFlips;
    std::vector<SIMXFER_BADWORDS> m_vecBadWords;
    void* m_pvMapping = nullptr;        // reserved address space (chunk aligned inside)
    size_t m_nMappingLen = 0;
    uint8_t* m_pbyBase = nullptr;
    std::vector<uint8_t> m_vecWritten;  // one flag per chunk
    uint64_t m_qwStoredChunks = 0;
};

#endif
