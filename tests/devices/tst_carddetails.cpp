// Detail rows of hand-made card records.
#include <QtTest>

#include <functional>

#include "devices/carddetails.h"
#include "devices/cardinfo.h"

namespace {

// Checks the detail rows that CCardDetails builds from a CARDINFO record, using records filled in
// by hand, so no driver or card is needed. Each entry of Cases() has a Setup function that fills a
// fresh record; rows() passes that record to CCardDetails, turns the resulting tree into path
// strings with Flatten() and compares them with the expected and forbidden rows. The hub tests
// follow the same path but need several records that refer to each other by index. Card lists hold
// plain pointers to records on the test's stack, so the records have to outlive the CCardDetails
// call.
typedef std::function<void(CARDINFO&)> Setup;

// "Section > Label = Value" for every row, in order.
QStringList Flatten(const DetailRows& listRows)
{
    // Holds the full path of each row handled so far, at the same index as in listRows, so that a
    // child can look up its parent's path by lParent.
    QStringList listPaths;
    QStringList listOut;
    for (const DETAILROW& stRow : listRows) {
        // A negative lParent marks a top-level row. Any other value must be the index of an
        // earlier row, because the parent's path is read from listPaths before later rows are
        // added to it. A row "Base" under "Custom Modification" thus becomes "Custom Modification
        // > Base".
        const QString sPath = (stRow.lParent >= 0 ? listPaths[stRow.lParent] + " > " : QString()) + stRow.sLabel;
        listPaths.append(sPath);
        listOut.append(sPath + " = " + stRow.sValue);
    }
    return listOut;
}

// Checks that lExpected occur in this order (other rows may stand between).
QString MissingInOrder(const QStringList& listActual, const QStringList& listExpected)
{
    // Start of the part of listActual that may still be matched. It only moves forward, which is
    // what makes the check depend on order.
    int lPos = 0;
    for (const QString& sWant : listExpected) {
        const int lHit = listActual.indexOf(sWant, lPos);
        // The text returned is either missing altogether or stands only before the previous hit.
        // The caller cannot tell which, so its failure message names both.
        if (lHit < 0)
            return sWant;
        // Searching on behind the hit means that a text expected twice needs two separate rows.
        lPos = lHit + 1;
    }
    // An empty string tells the caller that everything was found.
    return QString();
}

// Packs a card type the way lCardType holds it: series from bit 16 up, family in bits 8 to 15,
// model in the low byte. Type(7, 0x22, 0x10) gives 0x00072210. Family and model must stay below
// 0x100, otherwise they spill into the next field.
int32_t Type(int lSeries, int lFamily, int lModel)
{
    return (lSeries << 16) | (lFamily << 8) | lModel;
}

// Fills in the basic values of a card that opened without error. It leaves other fields as they
// are, so cases call it first and then change what they are about; calling it afterwards would
// overwrite settings such as lModules or lFncType.
void Healthy(CARDINFO& c, int32_t lType)
{
    c.pszDeviceName = "/dev/zelm0";
    c.lCardType = lType;
    c.lSerialNumber = 1234;
    // The 5 extra bytes check that the size is cut to whole MByte: the row has to read "512
    // MByte".
    c.llMemSize = 512LL * 1048576 + 5;
    c.llMaxSamplingRate = 1250000000LL;
    c.lQuartzHz[0] = 10000000;
    // Week in the upper half, year in the lower half, shown as "Week 12 of 2021". The calibration
    // dates of the analog cases are packed the same way.
    c.lProductionDate = (12 << 16) | 2021;
    c.lBaseVersion = (1 << 16) | 4;
    c.lModules = 1;
    c.lChannels = 4;
    c.lFncType = 16;
}

// One data row of the rows() test. Texts are compared in the "path = value" form made by
// Flatten(). Without bExact, listExpected only has to be a subsequence of the real rows, so a row
// that must not appear has to be named in listAbsent. As those are prefixes, "Ext Trig 1" also
// bars the rows below that section.
struct CASE {
    const char* pszName;
    Setup fnSetup;
    QStringList listExpected;   // in this order
    QStringList listAbsent;     // path prefixes that must not occur
    bool bExact;                // listExpected is the whole list
};

// The list is built once, on first use, and kept for the whole run. rows_data() and rows() both
// work on it by index, so a case can be added or moved here without touching either of them.
const QList<CASE>& Cases()
{
    static const QList<CASE> s_listCases = {
        {"in use: error and handle only",
         [](CARDINFO& c) {
             // The record is otherwise complete, so the exact two-row list proves that an error
             // suppresses the general rows and does not merely come before them.
             Healthy(c, Type(7, 0x22, 0x10));
             c.bInUse = true;
             CopyCardText(c.szErrorText, "used by other application");
         },
         {"Error = used by other application", "handle name = /dev/zelm0"}, {}, true},
        {"mapping state 2 wins over other errors",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             c.lMappingState = 2;
             // Both error conditions are set on purpose: only the mapping text may appear, which
             // fixes the order in which the conditions are tested.
             c.bNetworkTimeout = true;
         },
         {"Error = ignored mapped remote card", "handle name = /dev/zelm0"}, {}, true},
        {"access restricted",
         [](CARDINFO& c) {
             Healthy(c, Type(9, 0x44, 0x80));
             c.bAccessRestricted = true;
         },
         {"Error = access has been restricted in web interface", "handle name = /dev/zelm0"}, {}, true},
        {"network timeout",
         [](CARDINFO& c) {
             // Healthy() is left out here, as a remote card that timed out has delivered nothing
             // but its address. The handle name must be listed all the same.
             c.pszDeviceName = "TCPIP::10.0.0.2::inst0::INSTR";
             c.bRemote = true;
             c.bNetworkTimeout = true;
         },
         {"Error = network timeout", "handle name = TCPIP::10.0.0.2::inst0::INSTR"}, {}, true},
        {"power cycle: driver text",
         [](CARDINFO& c) {
             Healthy(c, Type(5, 0x22, 0x10));
             c.bPowerCycleNeeded = true;
             CopyCardText(c.szErrorText, "power cycle needed");
         },
         {"Error = power cycle needed", "handle name = /dev/zelm0"}, {}, true},
        {"general rows of a newer card",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             c.lQuartzHz[1] = 0;
             c.lBasePcb = (3 << 8) | 2;
             // Read byte by byte from the bottom: 01 is the base and 02 the module. The third
             // byte, 04, must not give a HexaSync row on this card, while the series 9 case, which
             // has feature bit 0x40 set, does show its 03.
             c.lCustomModification = 0x00040201;
         },
         {"handle name = /dev/zelm0", "on-board Memory = 512 MByte", "max Sampling Rate = 1250.00 MS/s",
          "Quarz 1 = 10.000 MHz", "Quarz 2 = not installed", "Production Date = Week 12 of 2021",
          "Installed Card Features = 00000000", "Custom Modification = 00040201", "Custom Modification > Base = 01",
          "Custom Modification > Module = 02", "Installed Extended Card Features = none (0)",
          "Version Base Card = 1.4", "PCB Base Card = 3.2", "Modules = 1", "Channels = 4",
          "Ext Trig 0 Features = none (0)", "Ext Trig 1 Features = none (0)", "Ext Clock 0 Features = none (0)",
          "Firmware versions = ", "Module Information = ", "Module Information > Version Module A = 0.0",
          "Module Information > PCB Module A = 0.0", "Physical Location = ", "Physical Location > Bus No = 0",
          "Physical Location > PCI Express Generation = 0",
          "Physical Location > PCI Express Read Completion Boundary = 0"},
         {"Error", "Custom Modification > HexaSync", "Ext Clock 1", "Timestamp Features", "Multi Purpose I/O",
          "Extension Module", "Hexa-Sync", "Installed Option-Module", "Allocated Continuous Memory",
          "Physical Location > PXI", "Physical Location > Device No"},
         false},
        {"series 5: hub bits, custom modification, older firmware layout",
         [](CARDINFO& c) {
             Healthy(c, Type(5, 0x22, 0x10));
             // The word adds up to 0x30000061. Bits 0x1, 0x20 and 0x40 get a row each, while the
             // top bits are taken together as a number: 0x30000000 is shown as custom modification
             // 03. With both hub bits set, the extension module is expected to be named after the
             // one for 4 cards.
             c.lFeatures = 0x30000060 | 0x1;
             c.lExtModuleVersion = (2 << 16) | 1;
             c.lFwMainControl = (1 << 16) | 5;
             c.lFwConfig = (2 << 16) | 7;
             // Firmware versions show the low half in decimal with at least two digits: 5 gives
             // "1.05" and 123 gives "3.123". Module and base card versions are not padded, so (2
             // << 16) | 1 above is "2.1".
             c.lFwModuleA = (3 << 16) | 123;
             c.lPciInfo[0] = 4;
             c.lPciInfo[1] = 9;
         },
         {"Installed Card Features = 30000061",
          "Installed Card Features > 00000001 = Multiple Recording/Replay",
          "Installed Card Features > 00000020 = Hexa-Sync for 4 Cards [Option]",
          "Installed Card Features > 00000040 = Hexa-Sync for 8 Cards [Option]",
          "Installed Card Features > 30000000 = Custom Modification: 03",
          "Firmware versions > Main Control = 1.05",
          "Firmware versions > Config = 2.07 (no update possible)",
          "Firmware versions > Module A = 3.123",
          "Extension Module = Hexa-Sync 4 Cards", "Extension Module > Version = 2.1",
          "Physical Location > Bus No = 4", "Physical Location > Device No = 9"},
         {"Custom Modification =", "PCB Base Card", "Firmware versions > Main Control Standard",
          "Firmware versions > Clock Device", "Firmware versions > Module A currently used",
          "Extension Module > PCB", "Physical Location > PCI Express"},
         false},
        {"series 3: clock device, two trigger inputs of an older digital family",
         [](CARDINFO& c) {
             Healthy(c, Type(3, FAMILY_OLD_DIGITAL_A, 0x30));
             c.lFwClock = (4 << 16) | 2;
             // Each set bit gets its own row, and a bit without a name is still listed: 0x41
             // splits into 0x01, the termination, and 0x40, an unknown feature.
             c.lExtTrigFeatures[1] = 0x41;
         },
         {"Ext Trig 0 Features = none (0)", "Ext Trig 1 Features = 00000041",
          "Ext Trig 1 Features > 00000001 = Input Termination",
          "Ext Trig 1 Features > 00000040 = unknown Feature", "Ext Clock 0 Features = none (0)",
          "Firmware versions > Main Control = 0.00", "Firmware versions > Clock Device = 4.02",
          "Firmware versions > Config = 0.00 (no update possible)", "Physical Location > Device No = 0"},
         {"Ext Trig 2", "Ext Clock 1"}, false},
        {"series 4: PCI Express, no device number",
         [](CARDINFO& c) {
             Healthy(c, Type(4, 0x22, 0x30));
             // Index 0 is the generation and index 1 the number of lanes. This series lists a bus
             // number but no device number, unlike series 3 and 5.
             c.lPcieInfo[0] = 2;
             c.lPcieInfo[1] = 8;
         },
         {"Firmware versions > Clock Device = 0.00", "Physical Location > Bus No = 0",
          "Physical Location > PCI Express Generation = 2", "Physical Location > PCI Express Lanes = 8"},
         {"Physical Location > Device No", "Ext Trig 1"}, false},
        {"series 7 newer digital family: two clocks, module B in older layout",
         [](CARDINFO& c) {
             Healthy(c, Type(7, FAMILY_NEW_DIGITAL, 0x15));
             c.lModules = 2;
             c.lFwModuleB = (1 << 16) | 3;
             // Set at index 1 because this family has a second clock input but only one trigger
             // input. 0x440 must split into the rows for 0x40 and 0x400.
             c.lExtClockFeatures[1] = 0x440;
             c.lFeatures = 0x40000;
             c.lExtModuleVersion = (1 << 16) | 2;
             c.lExtModulePcb = (5 << 8) | 1;
         },
         {"Installed Card Features > 00040000 = Digital I/O option with 8 SMA connectors [Option]",
          "Ext Trig 0 Features = none (0)", "Ext Clock 0 Features = none (0)", "Ext Clock 1 Features = 00000440",
          "Ext Clock 1 Features > 00000040 = Programmable Edge",
          "Ext Clock 1 Features > 00000400 = Programmable Delay", "Firmware versions > Module B = 1.03",
          "Module Information > Version Module B = 0.0", "Module Information > PCB Module B = 0.0",
          "Installed Option-Module = Digitaloption with SMA connectors",
          "Installed Option-Module > Version = 1.2", "Installed Option-Module > PCB = 5.1"},
         {"Ext Trig 1", "Firmware versions > Module B currently used"}, false},
        {"series 9: hub, custom modification, module B, option module",
         [](CARDINFO& c) {
             Healthy(c, Type(9, 0x44, 0x80));
             // The meaning of a bit depends on the series: 0x40 stands for 16 cards here, but for
             // 8 cards in the series 5 case.
             c.lFeatures = 0x40 | 0x80000;
             c.lCustomModification = 0x00030201;
             c.lModules = 2;
             // Versions are written in hexadecimal here but shown in decimal, so 0x10 has to come
             // out as "1.16" and the 0x20 of module B as "2.32".
             c.lFwModuleA = (1 << 16) | 0x10;
             // Words for the image in use are packed differently from stored versions: the top
             // four bits hold the major number, the next twelve the minor one. 0x10050000 is 1.05,
             // a standard image. With a major number of 0 the low byte is the prototype revision,
             // so 0x0007000b below reads "0.07 (Prototype rev: 0xb)".
             c.lFwModuleAActive = 0x10050000;
             c.lFwModuleB = (2 << 16) | 0x20;
             c.lFwModuleBActive = 0x0007000b;
             c.lFwPower = (1 << 16) | 2;
             c.lFwPowerActive = 0x10020000;
             c.lOptModuleVersion = (3 << 16) | 1;
             c.lOptModulePcb = (2 << 8) | 0;
             c.lExtFeatures = 0x10 | 0x80;
             c.lMultiPurposeCount = 4;
             // Bit 0x100000 must vanish from both the section value and its rows, leaving
             // 00000008. The lines before X3 stay zero and therefore get no entry, although
             // lMultiPurposeCount covers them.
             c.lMultiPurposeFeatures[3] = 0x100000 | 0x8;
         },
         {"Installed Card Features > 00000040 = Hexa-Sync for 16 Cards [Option]",
          "Installed Card Features > 00080000 = Digital I/O option with FX2 connector [Option]",
          "Custom Modification > Base = 01", "Custom Modification > Module = 02",
          "Custom Modification > HexaSync = 03",
          "Installed Extended Card Features = 00000090",
          "Installed Extended Card Features > 00000010 = DDS with 16 tones [Option]",
          "Installed Extended Card Features > 00000080 = unknown Features",
          "Ext Trig 3 Features = none (0)", "Multi Purpose I/O > X3 = 00000008",
          "Multi Purpose I/O > X3 > 00000008 = Digital Output",
          "Firmware versions > Power = 1.02", "Firmware versions > Power currently used = 1.02 (Standard)",
          "Firmware versions > Module A = 1.16", "Firmware versions > Module A currently used = 1.05 (Standard)",
          "Firmware versions > Module B = 2.32",
          "Firmware versions > Module B currently used = 0.07 (Prototype rev: 0xb)",
          "Extension Module = Hexa-Sync 16 Cards",
          "Installed Option-Module = Digitaloption with FX2 connector",
          "Installed Option-Module > Version = 3.1", "Installed Option-Module > PCB = 2.0"},
         {"Ext Trig 4", "Multi Purpose I/O > X0", "Multi Purpose I/O > X3 > 00100000"}, false},
        {"series 10: five triggers, option module TODO, AWG standard family",
         [](CARDINFO& c) {
             Healthy(c, Type(10, FAMILY_AWG_STANDARD, 0x10));
             c.lFeatures = 0x40000;
             // The same three bits are worded by series and family. 0x10 means 64 tones here but
             // 16 in the series 9 case. 0x40 carries no "[Option]" on this AWG family but does on
             // the DDS family of the next case, where 0x20 loses it instead.
             c.lExtFeatures = 0x10 | 0x20 | 0x40;
         },
         {"Installed Card Features > 00040000 = TODO",
          "Installed Extended Card Features > 00000010 = DDS with 64 tones [Option]",
          "Installed Extended Card Features > 00000020 = DDS with 50 tones[Option]",
          "Installed Extended Card Features > 00000040 = AWG", "Ext Trig 4 Features = none (0)",
          "Installed Option-Module = TODO", "Installed Option-Module > Version = 0.0"},
         {"Physical Location > PXI"}, false},
        {"series 8: PXI slot, DDS standard family",
         [](CARDINFO& c) {
             Healthy(c, Type(8, FAMILY_DDS_STANDARD, 0x10));
             c.lExtFeatures = 0x20 | 0x40;
             c.lPxiSlot = 5;
         },
         {"Installed Extended Card Features > 00000020 = DDS with 50 tones",
          "Installed Extended Card Features > 00000040 = AWG[Option]",
          "Physical Location > PCI Express Max Read Request Size = 0",
          "Physical Location > PXI chassis slot number = 5"},
         {}, false},
        {"unknown series: upper feature bits ignored, bus only",
         [](CARDINFO& c) {
             Healthy(c, Type(12, 0x01, 0x01));
             // For a series the code does not know, bit 0x10000000 is not read as a custom
             // modification and gets no row, while the lower bit 0x10 is still reported as
             // unknown.
             c.lFeatures = 0x10000000 | 0x10;
         },
         {"Installed Card Features > 00000010 = unknown Feature", "Physical Location > Bus No = 0"},
         {"Installed Card Features > 10000000", "Physical Location > Device No", "Physical Location > PCI",
          "Custom Modification ="},
         false},
        {"quartz, timestamp and multi-purpose lines",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             // Chosen to show rounding to three decimals: 12.345678 MHz becomes "12.346 MHz".
             c.lQuartzHz[1] = 12345678;
             // The section value shows the whole word, 0003ffff, but only bits from 0x10000 up get
             // rows of their own; the sixteen lower bits are all set to prove that they are
             // skipped.
             c.lTimestampFeatures = 0x3ffff;
             c.lMultiPurposeCount = 3;
             // Index 0 stays zero, so X0 must be missing while X1 and X2 keep their numbers. 0x14
             // splits into 0x04 and 0x10.
             c.lMultiPurposeFeatures[1] = 0x14;
             c.lMultiPurposeFeatures[2] = 0x00080000;
         },
         {"Quarz 2 = 12.346 MHz", "Timestamp Features = 0003ffff",
          "Timestamp Features > 00010000 = Store 1st ABA",
          "Timestamp Features > 00020000 = Incremental Encoder Counter", "Multi Purpose I/O = ",
          "Multi Purpose I/O > X1 = 00000014", "Multi Purpose I/O > X1 > 00000004 = Digital Input",
          "Multi Purpose I/O > X1 > 00000010 = Trigger Input", "Multi Purpose I/O > X2 = 00080000",
          "Multi Purpose I/O > X2 > 00080000 = unknown Feature"},
         {"Timestamp Features > 00000001", "Multi Purpose I/O > X0"}, false},
        {"timestamp word without upper bits has no section",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             // All lower bits and no upper one: the section must go away completely instead of
             // standing there empty.
             c.lTimestampFeatures = 0xffff;
         },
         {"Channels = 4"}, {"Timestamp Features"}, false},
        {"standard image in use with its description",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             c.lFwMainControl = (1 << 16) | 0x123;
             // Only the minor number is set, yet the row reads "2.07": the golden version is shown
             // with major number 2 although the upper half is zero.
             c.lFwMainControlGolden = 7;
             // Major number 1 and minor number 0x123, which is 291, give "1.291 (Standard)". The
             // 05 in the low half must not show up for a standard image.
             c.lFwMainControlActive = 0x11230500;
             // The tags have to reach the row unchanged; the row text is plain text and is neither
             // escaped nor stripped here.
             c.pszFwDescription = "customer image <b>x</b>";
         },
         {"Firmware versions > Main Control Standard = 1.291", "Firmware versions > Main Control Golden = 2.07",
          "Firmware versions > Main Control currently used = 1.291 (Standard)",
          "Firmware versions > Main Control description = customer image <b>x</b>"},
         {}, false},
        {"custom code or prototype in use",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             // Major number 0, minor number 0x0c, then custom code 3 and prototype revision 0xa,
             // shown as "0.12 (CC: 3,Prototype rev: 0xa)". The description set below belongs to a
             // standard image and must not be listed for this one.
             c.lFwMainControlActive = 0x000c030a;
             c.pszFwDescription = "not shown";
         },
         {"Firmware versions > Main Control currently used = 0.12 (CC: 3,Prototype rev: 0xa)"},
         {"Firmware versions > Main Control description"}, false},
        {"golden image in use",
         [](CARDINFO& c) {
             Healthy(c, Type(9, 0x44, 0x80));
             c.lFwMainControlActive = 0x20040000;
         },
         {"Firmware versions > Main Control currently used = 2.04 (Golden)"}, {}, false},
        {"demo card shows its standard version",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             c.lDemoCard = 1;
             c.lFwMainControl = (1 << 16) | 0x2a;
             // Without lDemoCard this word would read as a prototype, as in the custom code case.
             // A demo card shows lFwMainControl instead, 1.42 for 0x2a. Module A does the same,
             // although its word in use is zero, while the extension keeps its real word and stays
             // a prototype.
             c.lFwMainControlActive = 0x000c030a;
             c.lFwModuleA = (1 << 16) | 3;
             c.bHubCarrier = true;
             c.lFeatures = 0x20;
             c.lFwExtension = (1 << 16) | 4;
             c.lFwExtensionActive = 0x00010003;
         },
         {"Firmware versions > Main Control currently used = 1.42 (Standard)",
          "Firmware versions > Module A currently used = 1.03 (Standard)",
          "Firmware versions > Extension = 1.04",
          "Firmware versions > Extension currently used = 0.01 (Prototype rev: 0x3)"},
         {}, false},
        {"analog input with one path",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x22, 0x10));
             c.lFncType = 1;
             c.lBitsPerSample = 14;
             c.lCalibrationDate = (30 << 16) | 2020;
             // Seconds since 1970: 1600000000 is 13 September 2020, 12:26:40 UTC. The expected
             // text is the UTC time without seconds, so the row must not depend on the time zone
             // of the machine.
             c.llOnboardCalibDate = 1600000000;
             c.lAnalogPaths = 1;
             ANALOGPATH& p = c.stAnalogPath[0];
             p.lRanges = 2;
             // Bits that describe the same property are merged into one row, joined as in "AC or
             // DC" or "offset + gain", and not listed bit by bit like the card features.
             p.lPathFeatures = 0x1 | 0x2 | 0x4 | 0x40 | 0x80 | 0x100 | 0x8 | 0x1000 | 0x2000;
             p.lRangeMin[0] = -200; p.lRangeMax[0] = 200;
             p.lRangeMin[1] = -1000; p.lRangeMax[1] = 1000;
             p.lOffsetMin[0] = -100; p.lOffsetMax[0] = 100;
             p.lOffsetMin[1] = -50; p.lOffsetMax[1] = 50;
         },
         {"Module Information > Resolution = 14 Bit",
          "Module Information > Calibration Date (Factory) = Week 30 of 2020",
          "Module Information > Calibration Date (Onboard) = 13.09.2020 12:26",
          "Module Information > Analog Input Paths = 1", "Module Information > Input Ranges = 2",
          "Module Information > Input Ranges > Range 0 = -200 mV to 200 mV",
          "Module Information > Input Ranges > Range 1 = -1000 mV to 1000 mV",
          "Module Information > Programmable Offsets = ",
          "Module Information > Programmable Offsets > Range 0 = -100 % to 100 %",
          "Module Information > Programmable Offsets > Range 1 = -50 % to 50 %",
          "Module Information > Analog Input Features > Termination = programmable",
          "Module Information > Analog Input Features > Input type = single-ended or differential",
          "Module Information > Analog Input Features > Coupling = AC or DC",
          "Module Information > Analog Input Features > Low Pass = programmable",
          "Module Information > Analog Input Features > User offset = programmable in %",
          "Module Information > Analog Input Features > On-board calibration = offset + gain"},
         {"Module Information > Analog Path"}, false},
        {"analog input with two paths, ranges bounded",
         [](CARDINFO& c) {
             Healthy(c, Type(9, 0x44, 0x80));
             c.lFncType = 1;
             // The count is shown as 3, but only paths 0 and 1 may get sections. With more than
             // one path the rows move below "Analog Path n"; with a single path they stand
             // directly under "Module Information".
             c.lAnalogPaths = 3;
             // Also more than is listed: the row reports 12 ranges, but the range and offset rows
             // must end with Range 9.
             c.stAnalogPath[0].lRanges = 12;
             c.stAnalogPath[0].lPathFeatures = 0x40 | 0x10;
             c.stAnalogPath[1].lRanges = 1;
             c.stAnalogPath[1].lPathFeatures = 0x10000 | 0x8000 | 0x4 | 0x4000;
         },
         {"Module Information > Analog Input Paths = 3", "Module Information > Analog Path 0 = ",
          "Module Information > Analog Path 0 > Input Ranges = 12",
          "Module Information > Analog Path 0 > Input Ranges > Range 9 = 0 mV to 0 mV",
          "Module Information > Analog Path 0 > Programmable Offsets > Range 9 = 0 mV to 0 mV",
          "Module Information > Analog Path 0 > Analog Input Features > Coupling = DC",
          "Module Information > Analog Path 0 > Analog Input Features > User offset = programmable in mV",
          "Module Information > Analog Path 1 > Input Ranges = 1",
          "Module Information > Analog Path 1 > Analog Input Features > Termination = 50 Ohm",
          "Module Information > Analog Path 1 > Analog Input Features > Input type = differential",
          "Module Information > Analog Path 1 > Analog Input Features > On-board calibration = offset"},
         {"Module Information > Analog Path 0 > Input Ranges > Range 10", "Module Information > Analog Path 2",
          "Module Information > Calibration Date (Onboard)",
          "Module Information > Analog Path 1 > Programmable Offsets"},
         false},
        {"analog output features",
         [](CARDINFO& c) {
             Healthy(c, Type(7, 0x60, 0x10));
             c.lFncType = 2;
             c.lBitsPerSample = 16;
             c.lCalibrationDate = (3 << 16) | 2019;
             // For an output card this field holds feature bits and no date, so the bits have to
             // become output features and the calibration row comes from lCalibrationDate alone.
             c.llOnboardCalibDate = 0x2 | 0x200 | 0x8 | 0x100 | 0x400;
         },
         {"Module Information > Resolution = 16 Bit", "Module Information > Calibration Date = Week 3 of 2019",
          "Module Information > Analog Output Features > Output Type = single-ended",
          "Module Information > Analog Output Features > Output Type = true differential",
          "Module Information > Analog Output Features > Filter = programmable",
          "Module Information > Analog Output Features > Output = can be deactivated",
          "Module Information > Analog Output Features > On-board calibration = offset"},
         {"Module Information > Analog Output Features > Gain", "Module Information > Analog Input Paths"}, false},
        {"digital input features with threshold",
         [](CARDINFO& c) {
             Healthy(c, Type(7, FAMILY_NEW_DIGITAL, 0x10));
             c.lFncType = 4;
             // For digital inputs the three fields change their meaning: lBitsPerSample carries
             // feature bits, hence no resolution row, and the two calibration fields carry the
             // lower and upper threshold in mV, here -2000 and 3300.
             c.lBitsPerSample = 0x1 | 0x4 | 0x8 | 0x100000;
             c.lCalibrationDate = -2000;
             c.llOnboardCalibDate = 3300;
         },
         {"Module Information > Digital Input Features > Termination = programmable",
          "Module Information > Digital Input Features > Input Type = differential",
          "Module Information > Digital Input Features > Threshold = programmable",
          "Module Information > Digital Input Features > Individual pulsewidth = available",
          "Module Information > Programmable Threshold > Range = -2000 mV to 3300 mV"},
         {"Module Information > Resolution"}, false},
        {"continuous buffer and remote location",
         [](CARDINFO& c) {
             Healthy(c, Type(9, 0x44, 0x80));
             c.bRemote = true;
             c.pszIP = "10.0.0.2";
             c.pszVISA = "TCPIP::10.0.0.2::inst0::INSTR";
             // 64LL << 20 is 64 MByte in bytes. As the card is remote, its IP and VISA rows take
             // the place of the bus and PCI rows.
             c.llContBufLen = 64LL << 20;
         },
         {"Allocated Continuous Memory = 64 MByte", "Physical Location > IP = 10.0.0.2",
          "Physical Location > VISA = TCPIP::10.0.0.2::inst0::INSTR"},
         {"Physical Location > Bus No", "Physical Location > PCI"}, false},
    };
    return s_listCases;
}

} // namespace

// QtTest calls the private slots in the order declared and runs a slot named with "_data" first to
// supply the rows of its test. Renaming a test therefore means renaming its data slot too.
class TestCardDetails : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void markers();
    void hubRows_data();
    void hubRows();
    void boxRows();
};

void TestCardDetails::rows_data()
{
    // Only the index travels through the test table, because CASE is not registered as a metatype.
    // The case name becomes the row name, so that a failure can be found in Cases().
    QTest::addColumn<int>("lCase");
    for (int i = 0; i < Cases().size(); ++i)
        QTest::newRow(Cases()[i].pszName) << i;
}

void TestCardDetails::rows()
{
    QFETCH(int, lCase);
    const CASE& stCase = Cases()[lCase];
    // A new record for every case, so nothing set by one Setup function reaches the next.
    CARDINFO stCard;
    stCase.fnSetup(stCard);
    const CardList listLocal{&stCard};
    const CardList listRemote;
    const QStringList listActual = Flatten(CCardDetails(listLocal, listRemote).Rows(stCard));

    // The exact comparison is made first as it gives the sharper message; QCOMPARE leaves the
    // function when it fails.
    if (stCase.bExact)
        QCOMPARE(listActual, stCase.listExpected);
    const QString sMissing = MissingInOrder(listActual, stCase.listExpected);
    if (!sMissing.isEmpty())
        QFAIL(qPrintable("missing or out of order: " + sMissing + "\nactual:\n" + listActual.join('\n')));
    // Every forbidden prefix is held against every row, because a row in any place counts as an
    // error.
    for (const QString& sAbsent : stCase.listAbsent) {
        for (const QString& sRow : listActual) {
            if (sRow.startsWith(sAbsent))
                QFAIL(qPrintable("unexpected row: " + sRow));
        }
    }
}

// The red error value, the handle tool tip and the golden-image icon.
void TestCardDetails::markers()
{
    CARDINFO stFailed;
    stFailed.pszDeviceName = "/dev/zelm3";
    stFailed.bOpenError = true;
    CopyCardText(stFailed.szErrorText, "<b>driver</b> text");
    // The record says that the golden image runs although the card failed to open.
    // GoldenImageRuns() must still report it, while the rows shrink to the error and the handle.
    stFailed.lFwMainControlActive = 0x20010000;
    const DetailRows listFailed = CCardDetails({}, {}).Rows(stFailed);
    // Has to come before the indexed checks: on a wrong size it leaves the test, so that no
    // missing row is accessed.
    QCOMPARE(listFailed.size(), 2);
    QCOMPARE(listFailed[0].sValue, QString("<b>driver</b> text"));
    QVERIFY(listFailed[0].bErrorValue);
    QCOMPARE(listFailed[1].sToolTip, QString("Use this string for zelm_hOpen() to open the card."));
    QVERIFY(!listFailed[1].bErrorValue);
    QVERIFY(CCardDetails::GoldenImageRuns(stFailed));

    CARDINFO stGolden;
    Healthy(stGolden, Type(7, 0x22, 0x10));
    stGolden.lFwMainControlActive = 0x20010000;
    const DetailRows listRows = CCardDetails({}, {}).Rows(stGolden);
    int lIcons = 0;
    for (const DETAILROW& stRow : listRows) {
        // The icon belongs to one row only, the main control image in use; the count after the
        // loop also catches the case that no row has it.
        if (stRow.bWarningIcon) {
            ++lIcons;
            QCOMPARE(stRow.sLabel, QString("Main Control currently used"));
        }
        QVERIFY(!stRow.bErrorValue);
    }
    QCOMPARE(lIcons, 1);

    // Differs from the golden word above only in the top digit, 1 in place of 2, which alone
    // decides the result.
    stGolden.lFwMainControlActive = 0x10010000;
    QVERIFY(!CCardDetails::GoldenImageRuns(stGolden));
}

// The numbers 0 to 3 select the branches of the switch in hubRows(), so both have to be changed
// together. The expected texts show which record an index must lead to, recognisable by the serial
// number, which is padded to five digits.
void TestCardDetails::hubRows_data()
{
    QTest::addColumn<int>("lCase");
    QTest::addColumn<QStringList>("listExpected");
    const QString sSection = "Hexa-Sync 4 > ";
    QTest::newRow("local carrier, free connector ends the list")
        << 0
        << QStringList{sSection + "Idx 0 = Ka9.2210 sn 00100 on connector 3",
                       sSection + "Idx 1 = Lu6.2210-x8 sn 00101 on connector 0",
                       sSection + "Idx 2 = Ka9.2210 sn 00100 on connector 1"};
    QTest::newRow("local carrier, failed synchronisation")
        << 1 << QStringList{sSection + "Hexasync Error = hub <i>broken</i>"};
    QTest::newRow("remote carrier lists the cards of its address")
        << 2
        << QStringList{"Hexa-Sync 5 > Idx 0 = Ka7.3010 sn 00200 on connector 0",
                       "Hexa-Sync 5 > Idx 1 = Ka7.3011 sn 00202 on connector 2"};
    // The empty list is a placeholder; hubRows() fills it, since the rows depend on
    // MAX_HUB_CONNECTORS.
    QTest::newRow("connector count bounded by 16") << 3 << QStringList{};
}

void TestCardDetails::hubRows()
{
    QFETCH(int, lCase);
    QFETCH(QStringList, listExpected);

    CARDINFO stCarrier, stOther, stRemote1, stRemote2, stRemoteOther;
    Healthy(stCarrier, Type(5, 0x22, 0x10));
    stCarrier.lSerialNumber = 100;
    stCarrier.lFeatures = 0x20;
    stCarrier.bHubCarrier = true;
    Healthy(stOther, Type(7, 0x22, 0x10));
    stOther.lSerialNumber = 101;
    CardList listLocal{&stCarrier, &stOther};
    CardList listRemote;

    // -1 marks a free connector, and the first one ends the list. In case 0 the count is 4 but
    // index 3 stays -1, so three rows are expected.
    for (int n = 0; n < MAX_HUB_CONNECTORS; ++n)
        stCarrier.lHubCardIndex[n] = -1;
    CARDINFO* pstCarrier = &stCarrier;
    switch (lCase) {
    case 0:
        stCarrier.lHubCardCount = 4;
        stCarrier.lHubCardIndex[0] = 0;  stCarrier.lHubConnector[0] = 3;
        stCarrier.lHubCardIndex[1] = 1;  stCarrier.lHubConnector[1] = 0;
        stCarrier.lHubCardIndex[2] = 7;  stCarrier.lHubConnector[2] = 1;  // outside the list: record 0
        break;
    case 1:
        stCarrier.lHubCardCount = 4;
        // A synchronisation error replaces the card rows by a single error row, even though the
        // card count is set.
        stCarrier.lSyncError = 42;
        CopyCardText(stCarrier.szSyncErrorText, "hub <i>broken</i>");
        break;
    case 2:
        for (CARDINFO* p : {&stRemote1, &stRemoteOther, &stRemote2}) {
            p->bRemote = true;
            p->pszIP = "10.0.0.5";
        }
        // Moves the middle record to another address after the loop gave all three the same one.
        // It stands between the two matching cards in listRemote, so a lookup that ignored the
        // address would pick it.
        stRemoteOther.pszIP = "10.0.0.9";
        stRemote1.lCardType = Type(3, 0x30, 0x10);
        stRemote1.lSerialNumber = 200;
        stRemote1.lFeatures = 0x20;
        stRemote1.bHubCarrier = true;
        stRemote1.lHubCardCount = 3;
        stRemote1.lHubCardIndex[0] = 0; stRemote1.lHubConnector[0] = 0;
        // Hub indices of a remote carrier count only the cards with its own address. These are
        // stRemote1 and stRemote2, so index 1 must lead to serial number 202 and not to 201.
        stRemote1.lHubCardIndex[1] = 1; stRemote1.lHubConnector[1] = 2;
        // A remote index beyond the matching cards gives no row, whereas a local one, as in case
        // 0, falls back to record 0.
        stRemote1.lHubCardIndex[2] = 2; stRemote1.lHubConnector[2] = 4;  // no third card: no row
        stRemoteOther.lCardType = Type(3, 0x30, 0x12);
        stRemoteOther.lSerialNumber = 201;
        stRemote2.lCardType = Type(3, 0x30, 0x11);
        stRemote2.lSerialNumber = 202;
        listRemote = {&stRemote1, &stRemoteOther, &stRemote2};
        pstCarrier = &stRemote1;
        break;
    case 3:
        // A count far beyond the arrays: every connector entry is valid, so only the bound on the
        // count can end the list after MAX_HUB_CONNECTORS rows.
        stCarrier.lHubCardCount = 1000;
        for (int n = 0; n < MAX_HUB_CONNECTORS; ++n)
            stCarrier.lHubCardIndex[n] = 1;
        for (int n = 0; n < MAX_HUB_CONNECTORS; ++n)
            listExpected << QString("Hexa-Sync 4 > Idx %1 = Lu6.2210-x8 sn 00101 on connector 0").arg(n);
        break;
    }

    QStringList listActual;
    for (const QString& sRow : Flatten(CCardDetails(listLocal, listRemote).Rows(*pstCarrier))) {
        // Keeps the rows inside the hub section. Its heading has no " > ", and feature rows that
        // mention Hexa-Sync start with the name of another section.
        if (sRow.startsWith("Hexa-Sync") && sRow.contains(" > "))
            listActual << sRow;
    }
    QCOMPARE(listActual, listExpected);
}

void TestCardDetails::boxRows()
{
    // The bytes are formatted differently: the first in hex without padding, the second as two hex
    // digits, the third as one, the last in decimal with two digits. So 0x1a0b0c17 becomes "1a",
    // "0b", "c" and 23; its letters and the 0x17 would expose a mix-up of hex and decimal.
    QCOMPARE(CCardDetails::BoxModelText(0x02120304, false), QString("TV2.123-04"));
    QCOMPARE(CCardDetails::BoxModelText(0x1a0b0c17, true), QString("Demo TV1a.0bc-23"));

    CARDINFO stCard;
    stCard.lBoxHwVersion = 3;
    stCard.lBoxFwVersion = 17;
    stCard.lBoxWeek = 40;
    stCard.lBoxYear = 2022;
    // Makes 0x105: two named bits and one unknown, each of which needs its own row below the
    // section value.
    stCard.lBoxFeatures = 0x5 | 0x100;
    stCard.lBoxCustom = 2;
    const QStringList listExpected{
        "HW Version = 3",
        "FW Version = 17",
        "Production Date = Week 40 of 2022",
        "Installed Tarvio Features = 00000105",
        "Installed Tarvio Features > 00000001 = DC Power Supply",
        "Installed Tarvio Features > 00000004 = Embedded Server",
        "Installed Tarvio Features > 00000100 = unknown Feature",
        "Custom = 2",
    };
    QCOMPARE(Flatten(CCardDetails::BoxRows(stCard)), listExpected);
}

// Creates a QCoreApplication only, which suffices because the rows are plain data and no widget is
// made.
QTEST_GUILESS_MAIN(TestCardDetails)
#include "tst_carddetails.moc"
