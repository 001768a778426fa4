// libFuzzer target for what the program takes from the network and the cache:
// resource strings, MAC address texts and identification answers. Build and run
// (from the source root, clang with libFuzzer):
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Izelm_control \
//     $(pkg-config --cflags Qt5Core) fuzz/fuzz_visa.cpp zelm_control/remote/visaresource.cpp \
//     $(pkg-config --libs Qt5Core) -o build/fuzz_visa
//   build/fuzz_visa -max_total_time=60 fuzz/corpus/visa
// A broken property aborts: an accepted address that is no IPv4 address, or a
// formatted result that does not parse back to what it was made of.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/visaresource.h"

namespace {

void Check(bool bHolds)
{
    if (!bHolds)
        abort();
}

bool IsDottedDigits(const QByteArray& s)
{
    for (char c : s) {
        if (c != '.' && (c < '0' || c > '9'))
            return false;
    }
    return !s.isEmpty() && s.size() <= 15;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t nSize)
{
    const char* pcData = reinterpret_cast<const char*>(pbData);
    // As the driver's buffers hand it over: up to the first zero, never past the end.
    const QByteArray sText = BoundedText(pcData, nSize);
    Check(static_cast<size_t>(sText.size()) <= nSize);

    VISARESOURCE st;
    if (ParseVisaResource(sText, &st)) {
        Check(IsIPv4Address(st.sAddress) && IsDottedDigits(st.sAddress));
        Check(st.dwInstance <= VISA_MAX_INSTANCE && st.dwInterface <= VISA_MAX_INTERFACE);
        const QByteArray sFormatted = FormatVisaResource(st.dwInterface, st.sAddress, st.dwInstance);
        VISARESOURCE stBack;
        Check(ParseVisaResource(sFormatted, &stBack));
        Check(stBack.sAddress == st.sAddress && stBack.dwInstance == st.dwInstance &&
              stBack.dwInterface == st.dwInterface);
    }
    if (IsIPv4Address(sText))
        Check(IsDottedDigits(sText));

    int64_t llMac = -1;
    if (ParseMacAddress(sText, &llMac)) {
        Check(llMac >= 0 && llMac <= 0xFFFFFFFFFFFFll);
        int64_t llBack = -1;
        Check(ParseMacAddress(FormatMacAddress(llMac), &llBack) && llBack == llMac);
    } else {
        Check(llMac == 0);
    }

    const IDNKIND eKind = ClassifyIdnAnswer(sText);
    Check(eKind == IDN_IGNORE || eKind == IDN_NOCARD || eKind == IDN_CARD);
    return 0;
}
