#include "devices/cardinfo.h"

#include <cstring>

void CopyCardText(char (&szDest)[CARDINFO_TEXT_LEN], const char* pszSource)
{
    if (!pszSource) {
        szDest[0] = '\0';
        return;
    }
    strncpy(szDest, pszSource, CARDINFO_TEXT_LEN - 1);
    // strncpy adds no terminator from 199 characters up.
    szDest[CARDINFO_TEXT_LEN - 1] = '\0';
}

CARDINFO* FindCardBySerial(const CardList& list, int32_t lSerialNumber)
{
    if (lSerialNumber == 0)
        return nullptr;
    for (CARDINFO* pstCard : list) {
        if (pstCard->lSerialNumber == lSerialNumber)
            return pstCard;
    }
    return nullptr;
}
