#include "versioncheck/zelm_checkfornewversion.h"

ZELM_CheckForNewVersion::ZELM_CheckForNewVersion(QObject* poParent) : QObject(poParent)
{
}

ZELM_CheckForNewVersion::~ZELM_CheckForNewVersion() = default;
