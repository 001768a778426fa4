// The card a new demo card starts as, passed between the main dialog and the
// demo-card editor.
#ifndef ZELM_DEMOSELECTION_H
#define ZELM_DEMOSELECTION_H

#include <cstdint>

// Card type, memory size in MB (-1: the editor's default) and
// synchronisation group (-1: none).
struct DEMOSELECTION {
    int32_t lCardType;
    int32_t lMemSizeMB;
    int32_t lSyncGroup;
};

#endif
