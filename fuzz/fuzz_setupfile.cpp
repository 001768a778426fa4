// Fuzz target: the driver setup file. An arbitrary file, then a sequence of
// the six operations (and delete/re-create cycles), each checked against a
// model of the file's rules that is written here, apart from the code:
//
// - lines run to a line feed, at most 99 characters (the rest is the next line);
// - "[" starts a header; its name runs to the first "]"; the empty name is the
//   first header; a section runs to the next header;
// - an entry's name is the text before its first " = ", its value the rest;
//   in a section the first entry of a name counts;
// - a write is taken only when its line can be found again as written and
//   holds no control character (and its key is not empty);
// - whatever fails leaves the file byte for byte; whatever succeeds leaves
//   every other entry's value as it was.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fuzzcommon.h"
#include "setupfile/setupfile.h"

namespace {

std::string g_sPath;

std::string Escaped(const std::string& s)
{
    std::string r;
    for (unsigned char c : s) {
        char ac[8];
        snprintf(ac, sizeof(ac), c < 0x20 || c >= 0x7F || c == '\\' ? "\\x%02X" : "%c", c);
        r += ac;
    }
    return r;
}

// ------------------------------------------------------------------- model

struct MLINE {
    std::string sText;
    bool bHeader = false;
    std::string sName;   // header: section name; entry: key
    std::string sValue;  // entry only
};

std::vector<MLINE> ModelLines(const std::string& sFile)
{
    std::vector<MLINE> vec;
    size_t i = 0;
    while (i < sFile.size()) {
        std::string sLine;
        while (i < sFile.size() && sFile[i] != '\n' && sLine.size() < 99)
            sLine += sFile[i++];
        if (i < sFile.size() && sFile[i] == '\n')
            ++i;
        MLINE st;
        st.sText = sLine;
        if (!sLine.empty() && sLine[0] == '[') {
            st.bHeader = true;
            const size_t dwClose = sLine.find(']', 1);
            st.sName = sLine.substr(1, dwClose == std::string::npos ? std::string::npos : dwClose - 1);
        } else {
            const size_t dwSep = sLine.find(" = ");
            st.sName = sLine.substr(0, dwSep);
            st.sValue = dwSep == std::string::npos ? std::string() : sLine.substr(dwSep + 3);
        }
        vec.push_back(st);
    }
    return vec;
}

// Index of the header line of a section, or -1.
long FindSection(const std::vector<MLINE>& vec, const std::string& sSection)
{
    for (size_t i = 0; i < vec.size(); ++i)
        if (vec[i].bHeader && (sSection.empty() || vec[i].sName == sSection))
            return static_cast<long>(i);
    return -1;
}

bool Lookup(const std::vector<MLINE>& vec, const std::string& sSection, const std::string& sKey, std::string* psValue)
{
    const long lHeader = FindSection(vec, sSection);
    if (lHeader < 0)
        return false;
    for (size_t i = static_cast<size_t>(lHeader) + 1; i < vec.size() && !vec[i].bHeader; ++i) {
        if (!vec[i].sText.empty() && vec[i].sName == sKey) {
            *psValue = vec[i].sValue;
            return true;
        }
    }
    return false;
}

// Every value that can be read: (section of the first header of that name, key) -> value.
std::map<std::pair<std::string, std::string>, std::string> Reachable(const std::vector<MLINE>& vec)
{
    std::map<std::pair<std::string, std::string>, std::string> map;
    for (size_t h = 0; h < vec.size(); ++h) {
        if (!vec[h].bHeader || FindSection(vec, vec[h].sName) != static_cast<long>(h))
            continue;
        for (size_t i = h + 1; i < vec.size() && !vec[i].bHeader; ++i)
            if (!vec[i].sText.empty())
                map.emplace(std::make_pair(vec[h].sName, vec[i].sName), vec[i].sValue);
    }
    return map;
}

bool HasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A line of one of these forms, read back by the rules above, gives back what was written.
bool EntryStorable(const std::string& sKey, const std::string& sValue)
{
    if (sKey.empty() || HasControl(sKey) || HasControl(sValue) || sKey.find('\0') != std::string::npos)
        return false;
    const std::vector<MLINE> vec = ModelLines(sKey + " = " + sValue + "\n");
    return vec.size() == 1 && !vec[0].bHeader && vec[0].sName == sKey && vec[0].sValue == sValue;
}

bool HeaderStorable(const std::string& sSection)
{
    if (HasControl(sSection) || sSection.find('\0') != std::string::npos)
        return false;
    const std::vector<MLINE> vec = ModelLines("[" + sSection + "]\n");
    return vec.size() == 1 && vec[0].bHeader && vec[0].sName == sSection;
}

uint32_t ModelInt(const std::string& sValue)
{
    // Decimal as strtoll reads it, saturating, then the low 32 bits.
    size_t i = 0;
    while (i < sValue.size() && (sValue[i] == ' ' || (sValue[i] >= '\t' && sValue[i] <= '\r')))
        ++i;
    bool bNeg = false;
    if (i < sValue.size() && (sValue[i] == '+' || sValue[i] == '-'))
        bNeg = sValue[i++] == '-';
    unsigned long long qw = 0;
    bool bSat = false;
    for (; i < sValue.size() && sValue[i] >= '0' && sValue[i] <= '9'; ++i) {
        if (qw > (9223372036854775808ull - unsigned(sValue[i] - '0')) / 10)
            bSat = true;
        else
            qw = qw * 10 + unsigned(sValue[i] - '0');
    }
    long long ll;
    if (bSat || (!bNeg && qw > 9223372036854775807ull))
        ll = bNeg ? INT64_MIN : INT64_MAX;
    else
        ll = bNeg ? static_cast<long long>(0 - qw) : static_cast<long long>(qw);
    return static_cast<uint32_t>(ll);
}

// ------------------------------------------------------------------- file

std::string ReadFile()
{
    std::string s;
    const int h = open(g_sPath.c_str(), O_RDONLY);
    if (h < 0)
        return "<none>";
    char ac[4096];
    ssize_t l;
    while ((l = read(h, ac, sizeof(ac))) > 0)
        s.append(ac, static_cast<size_t>(l));
    close(h);
    return s;
}

void WriteFile(const uint8_t* pData, size_t nLen)
{
    const int h = open(g_sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CHECK(h >= 0, "cannot write the input file");
    CHECK(write(h, pData, nLen) == static_cast<ssize_t>(nLen), "short write of the input file");
    close(h);
}

// ------------------------------------------------------------------- input

class CInput {
public:
    CInput(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Empty() const { return m_n == 0; }
    uint8_t Byte()
    {
        if (!m_n)
            return 0;
        --m_n;
        return *m_p++;
    }
    // A name: one of the file's own names, a usual one, or raw bytes.
    std::string Name(const std::vector<MLINE>& vecLines, bool bHeader)
    {
        static const char* const s_apsz[] = {"", "Debug", "LogLevel", "Demo Card # 01", "k", "k =", "k ", " = ",
                                             "[x", "a]b", "Remote Card # 1", "zelm1", "zelm10", "x = y"};
        const uint8_t by = Byte();
        if (by < 0x60) {
            std::vector<const std::string*> vec;
            for (const MLINE& st : vecLines)
                if (st.bHeader == bHeader && !st.sText.empty())
                    vec.push_back(&st.sName);
            if (!vec.empty()) {
                const std::string& s = *vec[by % vec.size()];
                return s.substr(0, s.find('\0'));   // what a C string holds of it
            }
        }
        if (by < 0xC0)
            return s_apsz[by % (sizeof(s_apsz) / sizeof(s_apsz[0]))];
        return Raw(by & 0x7F);
    }
    std::string Raw(size_t nLen)
    {
        std::string s;
        while (nLen-- && m_n) {
            const char c = static_cast<char>(Byte());
            s += c == '\0' ? '0' : c;   // C strings
        }
        return s;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
};

// Compares everything that stayed readable, except the pairs in sSkipSection
// (or the one pair skipped), before and after a successful operation.
void CheckOthersKept(const std::vector<MLINE>& vecBefore, const std::vector<MLINE>& vecAfter,
                     const std::pair<std::string, std::string>* pstSkip, const std::string* psSkipSection)
{
    const auto mapBefore = Reachable(vecBefore);
    const auto mapAfter = Reachable(vecAfter);
    for (const auto& e : mapBefore) {
        if (pstSkip && e.first == *pstSkip)
            continue;
        if (psSkipSection && e.first.first == *psSkipSection)
            continue;
        const auto it = mapAfter.find(e.first);
        CHECK(it != mapAfter.end() && it->second == e.second, "another entry lost or changed its value");
    }
}

void RunOne(CInput& in)
{
    const std::string sBefore = ReadFile();
    const std::vector<MLINE> vecBefore = ModelLines(sBefore);
    const uint8_t byOp = in.Byte() % 7;
    const std::string sSection = in.Name(vecBefore, true);
    FuzzContext() = "op " + std::to_string(byOp) + " [" + Escaped(sSection) + "]\nfile: " + Escaped(sBefore);
    const long lHeader = FindSection(vecBefore, sSection);
    const std::string sRealSection = lHeader >= 0 ? vecBefore[static_cast<size_t>(lHeader)].sName : sSection;

    if (byOp == 0) {   // SetupSectionExists
        const bool bCreate = in.Byte() & 1;
        const bool bExpect = lHeader >= 0 || (bCreate && HeaderStorable(sSection));
        CHECK(SetupSectionExists(sSection.c_str(), bCreate) == bExpect, "section exists: result");
        const std::string sAfter = ReadFile();
        if (lHeader >= 0 || !bExpect) {
            CHECK(sAfter == sBefore, "section exists changed the file");
            return;
        }
        const std::vector<MLINE> vecAfter = ModelLines(sAfter);
        CHECK(FindSection(vecAfter, sSection) >= 0, "created section not found");
        CheckOthersKept(vecBefore, vecAfter, nullptr, nullptr);
        return;
    }
    if (byOp == 1) {   // SetupDeleteSection
        const bool bExpect = lHeader >= 0;
        CHECK(SetupDeleteSection(sSection.c_str()) == bExpect, "delete section: result");
        const std::string sAfter = ReadFile();
        if (!bExpect) {
            CHECK(sAfter == sBefore, "failed delete changed the file");
            return;
        }
        CheckOthersKept(vecBefore, ModelLines(sAfter), nullptr, &sRealSection);
        return;
    }
    if (byOp == 6) {   // delete and re-create cycles: the file settles and does not grow
        const std::string sKey = in.Name(vecBefore, false);
        const std::string sValue = in.Raw(in.Byte() % 24);
        if (sSection.empty() || !HeaderStorable(sSection) || !EntryStorable(sKey, sValue)
            || sKey.size() + 3 + sValue.size() > 99)
            return;
        // Each round takes away one section of that name. Once none of the
        // file's own is left (and the first round has dropped the empty lines
        // in front of it, and the second the ones behind the section before
        // it), every further round gives the same file.
        int lHeaders = 0;
        bool bOddHeader = false;   // written differently ("[" without "]"): written anew once
        for (const MLINE& st : vecBefore) {
            if (st.bHeader && st.sName == sSection) {
                ++lHeaders;
                bOddHeader |= st.sText.size() < sSection.size() + 2;
            }
        }
        if (lHeaders > 6)
            return;
        std::vector<std::string> vecRounds;
        for (int lRound = 0; lRound < lHeaders + 3; ++lRound) {
            SetupDeleteSection(sSection.c_str());
            CHECK(SetupSectionExists(sSection.c_str(), true), "re-create: section");
            CHECK(SetupWriteString(sSection.c_str(), sKey.c_str(), sValue.c_str(), true), "re-create: entry");
            vecRounds.push_back(ReadFile());
        }
        const std::string& sLast = vecRounds.back();
        CHECK(sLast == vecRounds[vecRounds.size() - 2], "a delete/re-create cycle changed the file");
        CHECK(lHeaders > 1 || bOddHeader || sLast.size() <= vecRounds[0].size(), "a delete/re-create cycle grew the file");
        return;
    }

    const std::string sKey = in.Name(vecBefore, false);
    std::string sFound;
    const bool bFound = Lookup(vecBefore, sSection, sKey, &sFound);
    const bool bCreate = in.Byte() & 1;
    FuzzContext() = "op " + std::to_string(byOp) + " [" + Escaped(sSection) + "] key [" + Escaped(sKey) + "] found " +
                 std::to_string(bFound) + " create " + std::to_string(bCreate) + "\nfile: " + Escaped(sBefore);
    bool bResult = false;
    bool bWrite = false;     // the operation may write sValue
    std::string sValue;
    switch (byOp) {
    case 2: {   // SetupReadString
        const uint32_t dwSize = in.Byte() % 120;
        sValue = in.Raw(in.Byte() % 32);
        char acBuffer[128];
        memset(acBuffer, 'U', sizeof(acBuffer));
        acBuffer[sizeof(acBuffer) - 1] = '\0';
        bResult = SetupReadString(sSection.c_str(), sKey.c_str(), acBuffer, dwSize, sValue.c_str(), bCreate);
        const bool bExpect = bFound || (lHeader >= 0 && bCreate && EntryStorable(sKey, sValue) &&
                                        sKey.size() + 3 + sValue.size() <= 99);
        CHECK(bResult == bExpect, "read string: result");
        if (bResult && dwSize > 0) {
            const std::string& sExpected = bFound ? sFound : sValue;
            const size_t nCopy = sExpected.size() < dwSize - 1 ? sExpected.size() : dwSize - 1;
            CHECK(memcmp(acBuffer, sExpected.data(), nCopy) == 0 && acBuffer[nCopy] == '\0', "read string: value");
        }
        bWrite = bResult && !bFound;
        break;
    }
    case 3: {   // SetupReadInt
        const uint32_t dwDefault = static_cast<uint32_t>(in.Byte()) * 16777619u;
        sValue = std::to_string(dwDefault);
        uint32_t dwGot = 12345;
        bResult = SetupReadInt(sSection.c_str(), sKey.c_str(), &dwGot, dwDefault, bCreate);
        const bool bExpect = bFound || (lHeader >= 0 && bCreate && EntryStorable(sKey, sValue) &&
                                        sKey.size() + 3 + sValue.size() <= 99);
        CHECK(bResult == bExpect, "read int: result");
        CHECK(dwGot == (!bResult ? 0u : bFound ? ModelInt(sFound) : dwDefault), "read int: value");
        bWrite = bResult && !bFound;
        break;
    }
    case 4:     // SetupWriteString
    case 5: {   // SetupWriteInt
        if (byOp == 4) {
            sValue = in.Raw(in.Byte() % 100);
            bResult = SetupWriteString(sSection.c_str(), sKey.c_str(), sValue.c_str(), bCreate);
        } else {
            const uint32_t dwValue = static_cast<uint32_t>(in.Byte()) << (in.Byte() % 25);
            sValue = std::to_string(dwValue);
            bResult = SetupWriteInt(sSection.c_str(), sKey.c_str(), dwValue, bCreate);
        }
        const bool bExpect = lHeader >= 0 && (bFound || bCreate) && EntryStorable(sKey, sValue) &&
                             sKey.size() + 3 + sValue.size() <= 99;
        CHECK(bResult == bExpect, "write: result");
        bWrite = bResult;
        break;
    }
    }

    const std::string sAfter = ReadFile();
    if (!bWrite) {
        CHECK(sAfter == sBefore, "an operation that wrote nothing changed the file");
        return;
    }
    const std::vector<MLINE> vecAfter = ModelLines(sAfter);
    std::string sRead;
    CHECK(Lookup(vecAfter, sSection, sKey, &sRead) && sRead == sValue, "read after write");
    const std::pair<std::string, std::string> stSkip(sRealSection, sKey);
    CheckOthersKept(vecBefore, vecAfter, &stSkip, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeScratchHome();
    g_sPath = SetupFilePath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Layout: one byte with the length of the file (times 16, up to the end), the file, the operations.
    if (nSize == 0)
        return 0;
    size_t nFile = static_cast<size_t>(pData[0]) * 16;
    if (nFile > nSize - 1)
        nFile = nSize - 1;
    if (pData[0] == 0xFF) {
        // No file: the first operation creates it with its two comment lines.
        unlink(g_sPath.c_str());
        nFile = 0;
        FuzzContext() = "create";
        std::vector<std::string> vecNames;
        CHECK(SetupSectionNames(&vecNames) && vecNames.empty(), "a new file has sections");
        const std::string sNew = ReadFile();
        const size_t dwFirst = sNew.find('\n');
        CHECK(dwFirst != std::string::npos && dwFirst > 0 && sNew.find('\n', dwFirst + 1) == sNew.size() - 1 &&
                  sNew.size() > dwFirst + 2,
              "a new file is not two lines");
    } else {
        WriteFile(pData + 1, nFile);
    }
    CInput in(pData + 1 + nFile, nSize - 1 - nFile);
    for (int i = 0; i < 32 && !in.Empty(); ++i)
        RunOne(in);

    // The section list agrees with the model.
    std::vector<std::string> vecNames;
    if (SetupSectionNames(&vecNames)) {
        std::vector<std::string> vecModel;
        for (const MLINE& st : ModelLines(ReadFile()))
            if (st.bHeader)
                vecModel.push_back(st.sName);
        CHECK(vecNames == vecModel, "section names");
    }
    return 0;
}
