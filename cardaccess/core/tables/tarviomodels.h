// Compiled-in tables of the LAN-box (Tarvio) models: which cards each model
// holds. Read by the demo-card editor (demo boxes), the manual-address dialog
// and the stand-in driver. Plain C++ (no Qt).
//
// Model code: series bits 24-31 (2: "TV2", 6: "TV6"), family byte 16-23,
// speed digit 8-15, number of channels 0-7.
#ifndef ZELM_TARVIOMODELS_H
#define ZELM_TARVIOMODELS_H

#include <cstdint>

#define TARVIO_MAX_CARDS 7
#define TARVIO_TABLE_END 0xFFFFFFFFu
#define TARVIO_TABLE_COUNT 8

// The box a new demo box starts with: "TV2.123-08" (two 4-channel digitizers).
#define DEFAULT_TARVIO_MODEL 0x02120308u

inline uint32_t TarvioSeries(uint32_t dwModel) { return dwModel >> 24; }
inline uint32_t TarvioFamilyByte(uint32_t dwModel) { return (dwModel >> 16) & 0xFF; }
inline uint32_t TarvioSpeedDigit(uint32_t dwModel) { return (dwModel >> 8) & 0xFF; }
inline uint32_t TarvioChannels(uint32_t dwModel) { return dwModel & 0xFF; }

struct TARVIOMODEL {
    uint32_t dwModelCode;     // TARVIO_TABLE_END ends a table
    uint32_t dwOrderCode;     // the maker's order number of the model
    const char* pszName;
    int32_t lPowerW;          // typical power consumption
    int32_t lCards;           // 1 to 6
    int32_t alCardTypes[TARVIO_MAX_CARDS];   // in slot order; the first is the reference card
};

// A box model of the older generation: only the number of cards is known.
struct TARVIOOLDMODEL {
    uint32_t dwModelCode;     // TARVIO_TABLE_END ends a table
    uint32_t dwOrderCode;     // the maker's order number of the model
    const char* pszName;
    int32_t lPowerW;          // typical power consumption
    int32_t lCards;           // 1 to 6
};

#define TARVIO_OLD_TABLE_COUNT 4

// The four tables of older models; searched before the newer tables.
extern const TARVIOOLDMODEL* const TarvioOldModelTable[TARVIO_OLD_TABLE_COUNT];

// The eight tables in the order they are searched.
extern const TARVIOMODEL* const TarvioModelTable[TARVIO_TABLE_COUNT];

// The model's record; null when no table has it.
const TARVIOMODEL* FindTarvioModel(uint32_t dwModelCode);
// Index (in card order) of the card that carries the box's synchronisation
// hub; -1 when the box has none.
int32_t TarvioHubCardIndex(const TARVIOMODEL* pstModel);

#endif
