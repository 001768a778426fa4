/*
 * Keeps the contents of the simulated card memory in one large anonymous mapping and tracks per
 * chunk whether it was ever written. The first Write or Read of non-zero length makes Reserve take
 * the address space. Write checks the storage limit, marks the chunks and then copies; Read uses
 * the same marks to choose between copying and zero filling, and finally puts the configured
 * faults into the caller's buffer. The stored data itself is never altered by a fault.
 */
#include "transfer/simxfer_memory.h"

#include "transfer/simtransfer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Copies into the card memory. Large copies bypass the cache (streaming
// stores): the card memory is far larger than any cache and is read back only
// much later, and the program's buffer stays cached.
void StoreToCard(uint8_t* pbyTarget, const uint8_t* pbySource, size_t n)
{
#if defined(__SSE2__)
    if (n >= 65536) {
        // Streaming stores need a target aligned to 16 bytes, so up to 15 bytes are copied first:
        // an address ending in 9 gives 7, one ending in 0 gives 0. The source may stay unaligned,
        // as it is read with loadu.
        const size_t nHead = (16 - (reinterpret_cast<uintptr_t>(pbyTarget) & 15)) & 15;
        memcpy(pbyTarget, pbySource, nHead);
        pbyTarget += nHead;
        pbySource += nHead;
        n -= nHead;
        for (; n >= 64; n -= 64, pbyTarget += 64, pbySource += 64) {
            const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbySource));
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbySource + 16));
            const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbySource + 32));
            const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbySource + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(pbyTarget), x0);
            _mm_stream_si128(reinterpret_cast<__m128i*>(pbyTarget + 16), x1);
            _mm_stream_si128(reinterpret_cast<__m128i*>(pbyTarget + 32), x2);
            _mm_stream_si128(reinterpret_cast<__m128i*>(pbyTarget + 48), x3);
        }
        // Streaming stores are weakly ordered; the fence makes them visible before any store that
        // follows.
        _mm_sfence();
    }
#endif
    // Copies the whole block when it is small, or the remaining 0 to 63 bytes after the loop.
    memcpy(pbyTarget, pbySource, n);
}

}  // namespace

CSimXferMemory::CSimXferMemory(uint64_t qwSize, uint64_t qwLimit, const std::vector<SIMXFER_FLIP>& rvecFlips,
                               const std::vector<SIMXFER_BADWORDS>& rvecBadWords)
    : m_qwSize(qwSize), m_qwLimit(qwLimit), m_vecFlips(rvecFlips), m_vecBadWords(rvecBadWords)
{
}

CSimXferMemory::~CSimXferMemory()
{
    // Unmaps from the address mmap returned, not from m_pbyBase, which may lie further in. The
    // pointer is null if nothing was ever mapped.
    if (m_pvMapping)
        munmap(m_pvMapping, m_nMappingLen);
}

// Address space for the whole memory is taken on the first access; pages only
// cost host memory once written. Huge pages keep the first write of a chunk cheap.
uint32_t CSimXferMemory::Reserve(std::string& rsError)
{
    if (m_pbyBase)
        return 0;
    // Rounds up to whole chunks: 3 MiB takes 2 chunks. Size 0 gives none and is refused below, as
    // is anything above 1 TiB (524288 chunks).
    const uint64_t qwChunks = (m_qwSize + s_qwChunk - 1) / s_qwChunk;
    if (qwChunks == 0 || qwChunks > (uint64_t(1) << 40) / s_qwChunk) {
        rsError = "card memory size not usable by the simulation";
        return SIMXFER_ERR_NOMEM;
    }
    // One chunk more than needed, because mmap aligns to pages only and the base is moved up to a
    // 2 MiB boundary: 0x301000 becomes 0x400000.
    m_nMappingLen = static_cast<size_t>((qwChunks + 1) * s_qwChunk);
    void* pv = mmap(nullptr, m_nMappingLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                    -1, 0);
    if (pv == MAP_FAILED) {
        rsError = "no address space for the simulated card memory";
        return SIMXFER_ERR_NOMEM;
    }
    m_pvMapping = pv;
    uintptr_t uAligned = (reinterpret_cast<uintptr_t>(pv) + s_qwChunk - 1) & ~(uintptr_t(s_qwChunk) - 1);
    m_pbyBase = reinterpret_cast<uint8_t*>(uAligned);
#ifdef MADV_HUGEPAGE
    // Only a hint, so its result does not matter.
    madvise(m_pbyBase, static_cast<size_t>(qwChunks * s_qwChunk), MADV_HUGEPAGE);
#endif
    m_vecWritten.assign(static_cast<size_t>(qwChunks), 0);
    return 0;
}

uint32_t CSimXferMemory::Write(uint64_t qwAddr, const void* pvSource, uint64_t qwLen, std::string& rsError)
{
    if (qwLen == 0)
        return 0;
    if (uint32_t dwErr = Reserve(rsError))
        return dwErr;
    // The last chunk is that of the last byte, not of the end address. Two bytes at 0x1FFFFF touch
    // chunks 0 and 1. A length of 0 would break the subtraction and has returned already.
    const uint64_t qwFirst = qwAddr / s_qwChunk, qwLast = (qwAddr + qwLen - 1) / s_qwChunk;
    uint64_t qwNew = 0;
    for (uint64_t c = qwFirst; c <= qwLast; ++c)
        qwNew += m_vecWritten[c] ? 0 : 1;
    // Only chunks not stored yet count, so overwriting old data passes even at the limit. With a
    // limit of 5 MiB two chunks fit and a third, making 6 MiB, is refused before any mark is
    // changed.
    if (qwNew && m_qwLimit && (m_qwStoredChunks + qwNew) * s_qwChunk > m_qwLimit) {
        rsError = "the simulation stores at most " + std::to_string(m_qwLimit >> 20) +
                  " MiB of this card's memory (inventory key xfer.memlimit)";
        return SIMXFER_ERR_MEMLIMIT;
    }
    if (qwNew) {
        for (uint64_t c = qwFirst; c <= qwLast; ++c)
            m_vecWritten[c] = 1;
        m_qwStoredChunks += qwNew;
    }
    StoreToCard(m_pbyBase + qwAddr, static_cast<const uint8_t*>(pvSource), static_cast<size_t>(qwLen));
    return 0;
}

uint32_t CSimXferMemory::Read(uint64_t qwAddr, void* pvTarget, uint64_t qwLen, std::string& rsError)
{
    if (qwLen == 0)
        return 0;
    if (uint32_t dwErr = Reserve(rsError))
        return dwErr;
    uint8_t* pbyTarget = static_cast<uint8_t*>(pvTarget);
    uint64_t qwPos = qwAddr;
    const uint64_t qwEnd = qwAddr + qwLen;
    while (qwPos < qwEnd) {
        // The longest run of chunks with the same state.
        const bool bWritten = m_vecWritten[qwPos / s_qwChunk] != 0;
        uint64_t qwRunEnd = (qwPos / s_qwChunk + 1) * s_qwChunk;
        // Chunks 0 and 1 written, chunk 2 not: reading 5 MiB from 1 MiB on copies 3 MiB, then zero
        // fills 2 MiB.
        while (qwRunEnd < qwEnd && (m_vecWritten[qwRunEnd / s_qwChunk] != 0) == bWritten)
            qwRunEnd += s_qwChunk;
        const size_t n = static_cast<size_t>(std::min(qwRunEnd, qwEnd) - qwPos);
        if (bWritten)
            memcpy(pbyTarget + (qwPos - qwAddr), m_pbyBase + qwPos, n);
        else
            memset(pbyTarget + (qwPos - qwAddr), 0, n);
        qwPos += n;
    }
    ApplyFaults(qwAddr, pbyTarget, qwLen);
    return 0;
}

void CSimXferMemory::ApplyFaults(uint64_t qwAddr, uint8_t* pbyTarget, uint64_t qwLen) const
{
    const uint64_t qwEnd = qwAddr + qwLen;
    for (const SIMXFER_FLIP& rFlip : m_vecFlips) {
        // Flips are XORed in, so the same bit listed twice reads back unchanged.
        if (rFlip.qwAddr >= qwAddr && rFlip.qwAddr < qwEnd)
            pbyTarget[rFlip.qwAddr - qwAddr] ^= static_cast<uint8_t>(1u << rFlip.dwBit);
    }
    for (const SIMXFER_BADWORDS& rBad : m_vecBadWords) {
        // Cuts the run to the range read: two words at 0x100, read from 0x104 on, invert
        // 0x104..0x107. Without an overlap qwFrom is not below qwTo and the loop does not run.
        const uint64_t qwFrom = std::max(rBad.qwAddr, qwAddr);
        const uint64_t qwTo = std::min(rBad.qwAddr + rBad.qwWords * 4, qwEnd);
        for (uint64_t a = qwFrom; a < qwTo; ++a)
            pbyTarget[a - qwAddr] = static_cast<uint8_t>(~pbyTarget[a - qwAddr]);
    }
}
