/*
 * Parses firmware files, from disk or from memory, into a short header summary or a complete
 * image. One templated header parser runs over two byte sources, so the summary readers consume
 * only the header of a file, while the loader works on a buffer that holds all of it. A single
 * codec object is carried through the header and then both sections; since its key depends on the
 * word position, the scrambled words must be decoded once each and in file order. The loader hands
 * out an image only after both check words match, and the caller then owns it. The lookup
 * functions at the end return pointers into that image, valid until it is freed.
 */
#include "firmwarefile/firmwarefile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "firmwarefile/firmwarecodec.h"

namespace {

// Indexed directly by the error code, so the order must follow the FWERR numbering: 1 gives "file
// not found error", 12 gives "file read error".
const char* const g_apszErrorText[] = {
    "no error",
    "file not found error",
    "file write error",
    "wrong file type (identifier not matching)",
    "file corrupted (checksum error)",
    "device unknown",
    "parsing line error",
    "parsing sequence error",
    "device id not matching",
    "structure not valid (NULL)",
    "bit compare error",
    "wrong FW type for actual hardware",
    "file read error",
};

// Assembles the word byte by byte, so neither the alignment of pb nor the byte order of the host
// matters: 01 02 03 04 gives 0x04030201. The casts come before the shifts so that a top byte of
// 0x80 or more does not shift into a sign bit.
inline uint32_t LoadLE(const uint8_t* pb)
{
    return static_cast<uint32_t>(pb[0]) | static_cast<uint32_t>(pb[1]) << 8 | static_cast<uint32_t>(pb[2]) << 16 |
           static_cast<uint32_t>(pb[3]) << 24;
}

// Bytes of a file image in memory.
class CMemSource {
public:
    // Borrows the bytes, which must outlive the source. m_qwPos must never pass m_qwLength, or the
    // subtraction in Remaining would wrap to a huge number.
    CMemSource(const uint8_t* pbData, uint64_t qwLength) : m_pbData(pbData), m_qwLength(qwLength) {}
    // Delivers all the bytes or none: a request beyond the end fails and leaves the position where
    // it was.
    bool Read(void* pvOut, uint64_t qwBytes)
    {
        if (qwBytes > Remaining())
            return false;
        memcpy(pvOut, m_pbData + m_qwPos, qwBytes);
        m_qwPos += qwBytes;
        return true;
    }
    bool Word(uint32_t& rdw)
    {
        if (Remaining() < 4)
            return false;
        rdw = LoadLE(m_pbData + m_qwPos);
        m_qwPos += 4;
        return true;
    }
    uint64_t Remaining() const { return m_qwLength - m_qwPos; }
    const uint8_t* Here() const { return m_pbData + m_qwPos; }
    // Has no bounds check, unlike Read and Word; ParseSection compares with Remaining before it
    // skips.
    void Skip(uint64_t qwBytes) { m_qwPos += qwBytes; }

private:
    const uint8_t* m_pbData;
    uint64_t m_qwLength;
    uint64_t m_qwPos = 0;
};

// Bytes of an open file, read as they are needed (the header readers never
// touch the steps).
class CFileSource {
public:
    // Borrows the open file; closing it stays with ReadFirmwareFileInfo. qwSize is the size
    // measured at opening and only serves Remaining.
    CFileSource(FILE* pFile, uint64_t qwSize) : m_pFile(pFile), m_qwSize(qwSize) {}
    bool Read(void* pvOut, uint64_t qwBytes)
    {
        if (fread(pvOut, 1, qwBytes, m_pFile) != qwBytes)
            return false;
        m_qwPos += qwBytes;
        return true;
    }
    bool Word(uint32_t& rdw)
    {
        uint8_t ab[4];
        if (!Read(ab, 4))
            return false;
        rdw = LoadLE(ab);
        return true;
    }
    // The file may have grown since its size was taken, so reads can run past m_qwSize; the answer
    // is then 0 instead of a wrapped difference.
    uint64_t Remaining() const { return m_qwPos <= m_qwSize ? m_qwSize - m_qwPos : 0; }

private:
    FILE* m_pFile;
    uint64_t m_qwSize;
    uint64_t m_qwPos = 0;
};

// What the header parse found.
struct HEADER {
    uint32_t dwFormat = 0;
    char szIdentifier[FWFILE_IDENT_LEN] = {};
    // Filled for both formats, so the loader finds the step counts in slots 3 and 4 without asking
    // which format it has.
    uint32_t adwFixed[5] = {};          // device type, component, version, steps A, steps B
    uint32_t adwValue[5] = {};          // FWFILEINFO order
    // Tells a value that was absent from one stored as 0; StoreOutputs passes on only the values
    // marked here.
    bool abGot[5] = {};
    struct TAG {
        // dwOffset is an index in words into *pvecTagWords, not a pointer, because that vector may
        // still reallocate while later tags are added.
        uint32_t dwTag, dwLength, dwOffset;
    };
    std::vector<TAG> vecTags;
    std::vector<uint32_t>* pvecTagWords = nullptr;   // null: the data words are not kept
};

// FWFILEINFO slot of a tag (-1 for none).
int TagSlot(uint32_t dwTag)
{
    switch (dwTag) {
    case FWTAG_DEVICE_TYPE: return 0;
    case FWTAG_COMPONENT: return 1;
    case FWTAG_VERSION: return 2;
    case FWTAG_MIN_DRIVER: return 3;
    case FWTAG_MIN_BASE: return 4;
    default: return -1;
    }
}

// Identifier, header and check word 1.
template <class SOURCE>
uint32_t ParseHeader(SOURCE& rSrc, CFwCodec& rCodec, HEADER& rHdr)
{
    if (!rSrc.Read(rHdr.szIdentifier, FWFILE_IDENT_LEN))
        return FWERR_READ;
    // The identifiers padded with zeros to the compared length.
    static const char s_acTagged[FWFILE_IDENT_COMPARE] = FWFILE_IDENT_TAGGED;
    static const char s_acFixed[FWFILE_IDENT_COMPARE] = FWFILE_IDENT_FIXED;
    // The whole identifier field is read and kept, but only its first FWFILE_IDENT_COMPARE bytes
    // decide the format.
    if (memcmp(rHdr.szIdentifier, s_acTagged, FWFILE_IDENT_COMPARE) == 0)
        rHdr.dwFormat = FWFORMAT_TAGGED;
    else if (memcmp(rHdr.szIdentifier, s_acFixed, FWFILE_IDENT_COMPARE) == 0)
        rHdr.dwFormat = FWFORMAT_FIXED;
    else
        return FWERR_IDENTIFIER;

    bool bUnknownTag = false;
    uint32_t dw;
    if (rHdr.dwFormat == FWFORMAT_FIXED) {
        for (int i = 0; i < 5; ++i) {
            if (!rSrc.Word(dw))
                return FWERR_READ;
            rHdr.adwFixed[i] = rCodec.Decode(dw);
        }
        // Only the first three words are header values here; the other two are step counts. A
        // fixed header therefore never reports a minimum driver or base firmware.
        for (int i = 0; i < 3; ++i) {
            rHdr.adwValue[i] = rHdr.adwFixed[i];
            rHdr.abGot[i] = true;
        }
    } else {
        for (;;) {
            if (!rSrc.Word(dw))
                return FWERR_READ;
            // The end tag is decoded like any other word, so it counts towards the check value,
            // but no length word follows it.
            const uint32_t dwTag = rCodec.Decode(dw);
            if (dwTag == FWTAG_END)
                break;
            // Tested after the end tag, so a file with exactly FWIMAGE_MAX_TAG_ENTRIES entries is
            // still accepted.
            if (rHdr.vecTags.size() >= FWIMAGE_MAX_TAG_ENTRIES)
                return FWERR_SEQUENCE;
            if (!rSrc.Word(dw))
                return FWERR_READ;
            // The length is in words. In 32 bits a length of 0x40000000 times 4 would come out as
            // 0 and pass the size test below, ahead of the reserve and the loop.
            const uint32_t dwLength = rCodec.Decode(dw);
            // Counted in 64 bits against what the file still holds.
            if (static_cast<uint64_t>(dwLength) * 4 > rSrc.Remaining())
                return FWERR_READ;
            HEADER::TAG stTag{dwTag, dwLength, 0};
            if (rHdr.pvecTagWords) {
                stTag.dwOffset = static_cast<uint32_t>(rHdr.pvecTagWords->size());
                rHdr.pvecTagWords->reserve(rHdr.pvecTagWords->size() + dwLength);
            }
            for (uint32_t i = 0; i < dwLength; ++i) {
                if (!rSrc.Word(dw))
                    return FWERR_READ;
                const uint32_t dwPlain = rCodec.Decode(dw);
                if (rHdr.pvecTagWords)
                    rHdr.pvecTagWords->push_back(dwPlain);
                // Only the first data word of a tag can be a header value. A tag of length 0 sets
                // nothing, and a repeated tag overwrites the value of the earlier one.
                if (i > 0)
                    continue;
                const int lSlot = TagSlot(dwTag);
                if (lSlot >= 0) {
                    rHdr.adwValue[lSlot] = dwPlain;
                    rHdr.abGot[lSlot] = true;
                }
                // The index dwTag - 1 needs these three tags to be numbered 1, 2 and 3 in the
                // order of adwFixed.
                if (dwTag == FWTAG_DEVICE_TYPE || dwTag == FWTAG_COMPONENT || dwTag == FWTAG_VERSION)
                    rHdr.adwFixed[dwTag - 1] = dwPlain;
                else if (dwTag == FWTAG_STEPS_A || dwTag == FWTAG_STEPS_B)
                    rHdr.adwFixed[dwTag == FWTAG_STEPS_A ? 3 : 4] = dwPlain;
            }
            // An unknown tag does not stop the parse: its words must still be decoded to keep
            // codec position and check value in step with the file.
            if (TagSlot(dwTag) < 0 && dwTag != FWTAG_STEPS_A && dwTag != FWTAG_STEPS_B)
                bUnknownTag = true;
            rHdr.vecTags.push_back(stTag);
        }
    }
    if (!rSrc.Word(dw))
        return FWERR_READ;
    // The check word is stored plain and does not go through Decode, so it changes neither
    // position nor check value; the codec continues into the sections, and the second check word
    // covers the header as well.
    if (dw != rCodec.Check())
        return FWERR_CHECKSUM;
    // Reported last, so a damaged header shows as a checksum error and an unknown tag is reported
    // only for an intact one.
    return bUnknownTag ? FWERR_UNKNOWN_TAG : FWERR_OK;
}

// A value that was not found leaves the caller's variable unchanged, and a null entry in apdwOut
// means the caller does not want that value.
void StoreOutputs(const HEADER& rHdr, uint32_t* apdwOut[5])
{
    for (int i = 0; i < 5; ++i)
        if (rHdr.abGot[i] && apdwOut[i])
            *apdwOut[i] = rHdr.adwValue[i];
}

// Section lSection of the image from the source (all counts checked before anything is allocated).
uint32_t ParseSection(CMemSource& rSrc, CFwCodec& rCodec, uint32_t dwCount, FWSECTION& rSection)
{
    if (dwCount > FWIMAGE_MAX_STEPS)
        return FWERR_SEQUENCE;
    // Each step takes at least its four fixed words, 16 bytes. From here on the loop keeps the
    // rule that the fixed words of all steps still to come lie inside the buffer, which is why
    // they can be loaded without a check of their own.
    if (static_cast<uint64_t>(dwCount) * 16 > rSrc.Remaining())
        return FWERR_READ;
    rSection.vecSteps.resize(dwCount);
    // Every array word lies in the file, so the pool never grows past the rest of it.
    rSection.vecWords.reserve((rSrc.Remaining() - static_cast<uint64_t>(dwCount) * 16) / 4);
    for (uint32_t s = 0; s < dwCount; ++s) {
        const uint8_t* pb = rSrc.Here();
        FWSTEP& rStep = rSection.vecSteps[s];
        // Each Decode call moves the codec on by one word, so these four statements must stay in
        // the order of the file.
        rStep.dwControl = rCodec.Decode(LoadLE(pb));
        rStep.dwClocks = rCodec.Decode(LoadLE(pb + 4));
        rStep.dwWait = rCodec.Decode(LoadLE(pb + 8));
        rStep.dwBits = rCodec.Decode(LoadLE(pb + 12));
        rSrc.Skip(16);
        const uint32_t dwFlags = rStep.Flags();
        const uint64_t qwArrays = ((dwFlags & FWSTEPFLAG_INPUT) ? 1 : 0) + ((dwFlags & FWSTEPFLAG_EXPECTED) ? 1 : 0) +
                                  ((dwFlags & FWSTEPFLAG_MASK) ? 1 : 0);
        const uint64_t qwWords = qwArrays * rStep.ArrayWords();
        // The steps still to come need their 16 bytes each as well.
        const uint64_t qwRest = static_cast<uint64_t>(dwCount - s - 1) * 16;
        // Example: at the first of 3 steps qwRest is 32; with 60 bytes remaining, the arrays of
        // this step may take at most 28 bytes, or 7 words.
        if (qwWords * 4 + qwRest > rSrc.Remaining())
            return FWERR_READ;
        // The step remembers where its arrays begin as an index into the section's word pool;
        // GetFirmwareStepArray turns it back into a pointer.
        rStep.dwArrays = static_cast<uint32_t>(rSection.vecWords.size());
        const uint8_t* pw = rSrc.Here();
        for (uint64_t i = 0; i < qwWords; ++i, pw += 4)
            rSection.vecWords.push_back(rCodec.Decode(LoadLE(pw)));
        rSrc.Skip(qwWords * 4);
    }
    return FWERR_OK;
}

// Opens a firmware file: 1 when it does not open, 12 when it is no regular
// file (a folder, a pipe or a device, which are never waited on).
uint32_t OpenFirmwareFile(const char* pszPath, FILE*& rpFile, uint64_t& rqwSize)
{
    rpFile = nullptr;
    // O_NONBLOCK keeps the open of a pipe without a writer from blocking, so the file type test
    // below is reached.
    const int lFd = pszPath ? open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (lFd < 0)
        return FWERR_NOT_FOUND;
    // Examines the descriptor rather than the path, so type and size belong to the very file that
    // was opened.
    struct stat st;
    if (fstat(lFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(lFd);
        return FWERR_READ;
    }
    // On success the stream owns the descriptor and fclose closes both; until then each failure
    // has to close lFd itself.
    rpFile = fdopen(lFd, "rb");
    if (!rpFile) {
        close(lFd);
        return FWERR_READ;
    }
    rqwSize = static_cast<uint64_t>(st.st_size);
    return FWERR_OK;
}

// Reads a whole regular file of at most FWFILE_MAX_BYTES; 1 or 12 on failure.
uint32_t ReadWholeFile(const char* pszPath, std::vector<uint8_t>& rvecData)
{
    FILE* pFile = nullptr;
    uint64_t qwSize = 0;
    uint32_t dwError = OpenFirmwareFile(pszPath, pFile, qwSize);
    if (dwError != FWERR_OK)
        return dwError;
    if (qwSize > FWFILE_MAX_BYTES) {
        dwError = FWERR_READ;
    } else {
        rvecData.resize(static_cast<size_t>(qwSize));
        // A file that became shorter since its size was taken gives a short read and counts as a
        // read error.
        if (!rvecData.empty() && fread(rvecData.data(), 1, rvecData.size(), pFile) != rvecData.size())
            dwError = FWERR_READ;
    }
    fclose(pFile);
    return dwError;
}

} // namespace

// The values found are stored even when the parse fails later, for example on a checksum error or
// an unknown tag, so the caller must look at the result before relying on them. If the file cannot
// be opened, nothing is written.
uint32_t ReadFirmwareFileInfo(const char* pszPath, uint32_t* pdwDeviceType, uint32_t* pdwComponentId,
                              uint32_t* pdwVersion, uint32_t* pdwMinDriverBuild, uint32_t* pdwMinBaseFirmware)
{
    FILE* pFile = nullptr;
    uint64_t qwSize = 0;
    const uint32_t dwOpen = OpenFirmwareFile(pszPath, pFile, qwSize);
    if (dwOpen != FWERR_OK)
        return dwOpen;
    CFileSource oSrc(pFile, qwSize);
    CFwCodec oCodec;
    HEADER stHdr;
    const uint32_t dwError = ParseHeader(oSrc, oCodec, stHdr);
    fclose(pFile);
    uint32_t* apdwOut[5] = {pdwDeviceType, pdwComponentId, pdwVersion, pdwMinDriverBuild, pdwMinBaseFirmware};
    StoreOutputs(stHdr, apdwOut);
    return dwError;
}

uint32_t ReadFirmwareBufferInfo(const char* pcImage, uint64_t qwLength, uint32_t* pdwDeviceType,
                                uint32_t* pdwComponentId, uint32_t* pdwVersion, uint32_t* pdwMinDriverBuild,
                                uint32_t* pdwMinBaseFirmware)
{
    if (!pcImage)
        return FWERR_NOT_FOUND;
    CMemSource oSrc(reinterpret_cast<const uint8_t*>(pcImage), qwLength);
    CFwCodec oCodec;
    HEADER stHdr;
    const uint32_t dwError = ParseHeader(oSrc, oCodec, stHdr);
    uint32_t* apdwOut[5] = {pdwDeviceType, pdwComponentId, pdwVersion, pdwMinDriverBuild, pdwMinBaseFirmware};
    StoreOutputs(stHdr, apdwOut);
    return dwError;
}

// Fields the header does not supply keep their previous contents, so the caller should initialise
// the record first.
uint32_t ReadFirmwareFileInfo(const char* pszPath, FWFILEINFO* pstInfo)
{
    if (!pstInfo)
        return FWERR_NULL;
    return ReadFirmwareFileInfo(pszPath, &pstInfo->dwDeviceType, &pstInfo->dwComponentId, &pstInfo->dwVersion,
                                &pstInfo->dwMinDriverBuild, &pstInfo->dwMinBaseFirmware);
}

uint32_t ReadFirmwareBufferInfo(const char* pcImage, uint64_t qwLength, FWFILEINFO* pstInfo)
{
    if (!pstInfo)
        return FWERR_NULL;
    return ReadFirmwareBufferInfo(pcImage, qwLength, &pstInfo->dwDeviceType, &pstInfo->dwComponentId,
                                  &pstInfo->dwVersion, &pstInfo->dwMinDriverBuild, &pstInfo->dwMinBaseFirmware);
}

// On entry *ppstImage must be null or an image that may be deleted, since it is freed first; after
// any failure it is null. The result keeps no pointer into pcImage, as all words are copied while
// decoding.
uint32_t LoadFirmwareBuffer(FWIMAGE** ppstImage, const char* pcImage, uint64_t qwLength)
{
    if (!ppstImage)
        return FWERR_NULL;
    FreeFirmwareImage(*ppstImage);
    *ppstImage = nullptr;
    if (!pcImage)
        return FWERR_NOT_FOUND;

    // Held by the smart pointer until every check has passed, so each early return frees the
    // partly filled image.
    std::unique_ptr<FWIMAGE> poImage(new FWIMAGE);
    CMemSource oSrc(reinterpret_cast<const uint8_t*>(pcImage), qwLength);
    CFwCodec oCodec;
    HEADER stHdr;
    stHdr.pvecTagWords = &poImage->vecTagWords;
    uint32_t dwError = ParseHeader(oSrc, oCodec, stHdr);
    if (dwError != FWERR_OK)
        return dwError;
    // Section 0 takes its step count from slot 3, section 1 from slot 4. Their order is fixed
    // because both draw on the same source and codec.
    for (int i = 0; i < 2 && dwError == FWERR_OK; ++i)
        dwError = ParseSection(oSrc, oCodec, stHdr.adwFixed[3 + i], poImage->astSection[i]);
    if (dwError != FWERR_OK)
        return dwError;
    uint32_t dwCheck;
    if (!oSrc.Word(dwCheck))
        return FWERR_READ;
    if (dwCheck != oCodec.Check())
        return FWERR_CHECKSUM;

    FWIMAGE& r = *poImage;
    r.dwFormat = stHdr.dwFormat;
    memcpy(r.szIdentifier, stHdr.szIdentifier, sizeof(r.szIdentifier));
    memcpy(r.adwHeader, stHdr.adwFixed, sizeof(r.adwHeader));
    if (r.dwFormat == FWFORMAT_TAGGED) {
        r.dwTagCount = static_cast<uint32_t>(stHdr.vecTags.size());
        for (uint32_t i = 0; i < r.dwTagCount; ++i) {
            const HEADER::TAG& t = stHdr.vecTags[i];
            // Pointers into vecTagWords are taken only now that the vector has its final size;
            // adding words to it later could leave them dangling.
            r.astTags[i] = FWTAG{t.dwTag, t.dwLength, t.dwLength ? r.vecTagWords.data() + t.dwOffset : nullptr};
        }
        // The closing entry is not counted in dwTagCount.
        r.astTags[r.dwTagCount] = FWTAG{FWTAG_END, 0, nullptr};
    }
    *ppstImage = poImage.release();
    return FWERR_OK;
}

uint32_t LoadFirmwareImage(FWIMAGE** ppstImage, const char* pszPath)
{
    if (!ppstImage)
        return FWERR_NULL;
    FreeFirmwareImage(*ppstImage);
    *ppstImage = nullptr;
    std::vector<uint8_t> vecData;
    const uint32_t dwError = ReadWholeFile(pszPath, vecData);
    if (dwError != FWERR_OK)
        return dwError;
    // An empty vector may have a null data pointer, which the buffer loader would report as "file
    // not found"; a valid address with length 0 yields a read error instead.
    static const char s_cEmpty = 0;
    return LoadFirmwareBuffer(ppstImage, vecData.empty() ? &s_cEmpty : reinterpret_cast<const char*>(vecData.data()),
                              vecData.size());
}

void FreeFirmwareImage(FWIMAGE* pstImage)
{
    delete pstImage;
}

char* GetFirmwareErrorText(char* pszBuffer, int32_t lSize, uint32_t dwCode)
{
    if (!pszBuffer || lSize <= 0)
        return pszBuffer;
    const char* pszText = dwCode < sizeof(g_apszErrorText) / sizeof(g_apszErrorText[0]) ? g_apszErrorText[dwCode]
                                                                                         : "Unknown Error";
    // Text that does not fit is cut and still ends with a zero: with lSize 9, code 1 gives "file
    // not".
    snprintf(pszBuffer, static_cast<size_t>(lSize), "%s", pszText);
    return pszBuffer;
}

// Returns the first entry with this tag. Null can also mean a tag that is present without data,
// and the length is 0 in both cases.
const uint32_t* GetFirmwareTagData(const FWIMAGE* pstImage, uint32_t dwTag, uint32_t* pdwLength)
{
    if (pdwLength)
        *pdwLength = 0;
    if (!pstImage || pstImage->dwFormat != FWFORMAT_TAGGED)
        return nullptr;
    for (uint32_t i = 0; i < pstImage->dwTagCount; ++i) {
        if (pstImage->astTags[i].dwTag == dwTag) {
            if (pdwLength)
                *pdwLength = pstImage->astTags[i].dwLength;
            return pstImage->astTags[i].pdwData;
        }
    }
    return nullptr;
}

const FWSECTION* GetFirmwareSection(const FWIMAGE* pstImage, int32_t lSection)
{
    if (!pstImage || lSection < 0 || lSection > 1)
        return nullptr;
    return &pstImage->astSection[lSection];
}

// dwFlag must be a single array flag. With 4 words per array, dwArrays 10 and all three arrays
// present, input starts at 10, expected at 14 and mask at 18; if the step has only a mask, it
// starts at 10.
const uint32_t* GetFirmwareStepArray(const FWSECTION& rSection, const FWSTEP& rStep, uint32_t dwFlag)
{
    const uint32_t dwFlags = rStep.Flags();
    if (!(dwFlags & dwFlag) || rStep.ArrayWords() == 0)
        return nullptr;
    uint64_t qwIndex = rStep.dwArrays;
    // The arrays follow each other: input, expected, mask.
    for (uint32_t dwBefore : {FWSTEPFLAG_INPUT, FWSTEPFLAG_EXPECTED}) {
        if (dwBefore == dwFlag)
            break;
        if (dwFlags & dwBefore)
            qwIndex += rStep.ArrayWords();
    }
    return rSection.vecWords.data() + qwIndex;
}
