#include "globals.h"

int main(int argc, char** argv)
{
    ParseCommandLine(argc, argv);
    if (g_lReturnVersion)
        return g_lReturnVersion;
    return 0;
}
