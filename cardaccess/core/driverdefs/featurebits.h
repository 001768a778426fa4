// The feature words a card reports to the driver: the standard features
// (REG_FEATURES), the extended features (REG_EXT_FEATURES) and the features
// of a LAN box (REG_BOX_FEATURES), one bit each, named after what the device
// tree shows for them. Shared by the card access layer, the program and the
// stand-in driver.
#ifndef ZELM_FEATUREBITS_H
#define ZELM_FEATUREBITS_H

// ----- standard features (REG_FEATURES) -----
#define FEAT_MULTIPLE_RECORDING     0x1        // Multiple Recording/Replay
#define FEAT_GATED_SAMPLING         0x2        // Gated Sampling/Replay
#define FEAT_DIGITAL_IO             0x4        // Digital Inputs/Outputs
#define FEAT_TIMESTAMP              0x8
#define FEAT_HEXASYNC_SMALL         0x20       // Hexa-Sync option: the series' small hub
#define FEAT_HEXASYNC_LARGE         0x40       // Hexa-Sync option: the series' large hub
#define FEAT_ABA_MODE               0x80
#define FEAT_AUXLINES               0x100
#define FEAT_AMPLIFIER_CARD         0x200      // 10V Amplifier Card option
#define FEAT_SYSTEM_MASTER          0x400      // System Hexa-Sync Master option
#define FEAT_DIFF_MODE              0x800
#define FEAT_SEQUENCE_MODE          0x1000
#define FEAT_AMPLIFIER_MODULE       0x2000     // 10V Amplifier Module option
#define FEAT_SYSTEM_SLAVE           0x4000     // System Hexa-Sync Slave option
#define FEAT_TARVIO_MEMBER          0x8000     // part of a digitizerTARVIO (LAN box; a demo box for demo cards)
#define FEAT_REMOTE_SERVER          0x10000    // Remote Server option
#define FEAT_GPXLINK                0x20000    // GPXLINK option
#define FEAT_DIGITAL_SMB            0x40000    // digital I/O option module: 16 SMB connectors (series 9), 8 SMA (series 7)
#define FEAT_DIGITAL_FX2            0x80000    // digital I/O option module with FX2 connector
#define FEAT_OVERSAMPLING_FILTER    0x100000   // Digital oversampling Filter

// The card carries a synchronisation hub (either size).
#define FEAT_HEXASYNC               (FEAT_HEXASYNC_SMALL | FEAT_HEXASYNC_LARGE)
// The card has a digital I/O option module (either kind).
#define FEAT_DIGITAL_OPTIONS        (FEAT_DIGITAL_SMB | FEAT_DIGITAL_FX2)
// Older series: bits 28-31 hold the number of the card's custom modification.
#define FEAT_CUSTOM_MOD_SHIFT       28
#define FEAT_CUSTOM_MOD_MASK        0xF0000000u

// ----- extended features (REG_EXT_FEATURES) -----
#define EXTFEAT_BLOCK_STATISTICS    0x1
#define EXTFEAT_BLOCK_AVERAGING     0x2
#define EXTFEAT_BOXCAR_AVERAGING    0x4
#define EXTFEAT_PULSE_GENERATOR     0x8
#define EXTFEAT_DDS20               0x10       // DDS with 20 tones (16 on series 9, 64 on series 10)
#define EXTFEAT_DDS50               0x20       // DDS with 50 tones
#define EXTFEAT_AWG                 0x40

// ----- LAN-box features (REG_BOX_FEATURES) -----
#define BOXFEAT_DC_POWER_SUPPLY     0x1
#define BOXFEAT_BOOT_AT_POWER_ON    0x2
#define BOXFEAT_EMBEDDED_SERVER     0x4

#endif
