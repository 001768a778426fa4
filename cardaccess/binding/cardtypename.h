// The model name of a card as the user knows it, from the driver's card type
// code and, optionally, the serial number.
#ifndef ZELM_CARDTYPENAME_H
#define ZELM_CARDTYPENAME_H

#include <QString>
#include <cstdint>

// A model code gives e.g. "Lu6.2210-x8" (with " sn 01234" when a serial
// number other than -1 is given), a family code (model bits 0) e.g.
// "Lu6.22xx-x8 family"; codes of unknown series give "unknown ...".
QString GetCardTypeName(int32_t lCardType, int32_t lSerialNumber = -1);

#endif
