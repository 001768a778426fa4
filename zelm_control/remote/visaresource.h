// Network resource strings of remote cards ("TCPIP[0]::192.168.1.20::inst0::INSTR"),
// LAN-box MAC address texts and the devices' identification answers.
//
// Everything that comes from the network or from the cache passes through here
// before it reaches the setup file, a driver open, the clipboard or a URL: an
// address must be a dotted IPv4 address, an instance 0 to 255 and a network
// interface 0 to 9. Texts are read only within the size of their buffer.
#ifndef ZELM_VISARESOURCE_H
#define ZELM_VISARESOURCE_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#define VISA_MAX_INSTANCE 255
#define VISA_MAX_INTERFACE 9

// The parts of a resource string the program interprets.
struct VISARESOURCE {
    QByteArray sAddress;      // part 1: the dotted IPv4 address
    uint32_t dwInstance = 0;  // part 2 with every "inst" removed
    uint32_t dwInterface = 0; // the digit at position 6 ("TCPIP[3]..."), 0 when there is none
};

// True for four decimal numbers 0-255 joined by dots, without leading zeros or blanks.
bool IsIPv4Address(const QByteArray& sAddress);

// Splits a resource string into its "::"-separated parts and checks them. A
// string needs at least three parts, an IPv4 address in part 1 and a decimal
// instance in part 2 ("inst7" or "7"); the whole string must be printable
// ASCII without blanks. On failure psWhy (when given) says what is wrong.
bool ParseVisaResource(const QByteArray& sVISA, VISARESOURCE* pstResource, QString* psWhy = nullptr);

// "TCPIP[<interface>]::<address>::inst<instance>::INSTR".
QByteArray FormatVisaResource(uint32_t dwInterface, const QByteArray& sAddress, uint32_t dwInstance);
// The string that reopens a cached card: "TCPIP[]::<address>::inst<instance>".
QString CachedCardVisaResource(const QByteArray& sAddress, int32_t lInstance);
// The strings of the cards 0 to lCards - 1 of the LAN box at the address:
// "TCPIP::<address>::inst<n>::INSTR".
QStringList BoxVisaResources(const QString& sAddress, int lCards);

// A zero-terminated text in a buffer of nSize bytes that need not hold the
// terminator: it ends at the first zero or at the end of the buffer.
QByteArray BoundedText(const char* pszBuffer, size_t nSize);

// The 48-bit MAC as six two-digit lower-case hexadecimal bytes joined by ":".
QByteArray FormatMacAddress(int64_t llMac);
// The inverse: six ":"-separated fields of one or two hexadecimal digits. Any
// other text gives false and 0.
bool ParseMacAddress(const QByteArray& sText, int64_t* pllMac);

// What an identification answer says about the device that sent it.
enum IDNKIND {
    IDN_IGNORE,   // empty, or not from the maker
    IDN_NOCARD,   // the maker's box or server, but without a card
    IDN_CARD      // the maker's device with a card
};
// Answers name the maker; the second comma-separated field is "no card" for a device without a card.
IDNKIND ClassifyIdnAnswer(const QByteArray& sAnswer);

#endif
