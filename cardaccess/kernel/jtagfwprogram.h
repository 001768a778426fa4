// The JTAG player's input made from a firmware image: the device type the
// image is made for and the programming steps of its section A. Tagged images
// name the device in tag 1 and count the steps in tag 4; fixed-format images
// have no tags and carry both in header words 0 and 3.
// Plain C++ (no Qt).
#ifndef ZELM_JTAGFWPROGRAM_H
#define ZELM_JTAGFWPROGRAM_H

#include <vector>

#include "firmwarefile/firmwarefile.h"
#include "kernel/jtagprogram.h"

// The steps point into the image, which must outlive this.
struct JTAGFWPROGRAM {
    std::vector<JTAGSTEP> vecSteps;
    JTAGPROGRAM stProgram = {false, 0, nullptr, 0};
};

// Fills pstProgram from the image. A missing tag 1 leaves the device type
// unset, a missing tag 4 (or a count the section does not hold) leaves no
// steps: the player then refuses the program before any clock. A null image
// gives an empty program as well.
void MakeJtagProgram(const FWIMAGE* pstImage, JTAGFWPROGRAM* pstProgram);

#endif
