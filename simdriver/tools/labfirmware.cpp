// zelm_labfirmware: makes the firmware folders of the sample labs (run by the
// build).
//
//   zelm_labfirmware LAB_FOLDER FAULTS_FOLDER
//
// LAB_FOLDER (for lab.conf): newer control and module files for the Lu6
// digitizer, a control file of the Ny3 digitizer's installed version, and two
// versions of the variants 1 and 3 of the Lu6 generator's control firmware.
// FAULTS_FOLDER (for lab_faults.conf): the same files and one more for the
// Lu6 digitizer whose name says version 28 while its header says 27.
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "firmwarefile/firmwaretables.h"
#include "firmwarefile/firmwarewriter.h"

namespace {

struct LABFILE {
    int32_t lFamily;
    const char* pszRow;       // component of the header
    const char* pszName;      // base name of the file
    int lNameVersion;         // version in the file name
    int lHeaderVersion;       // version in the header
    int lCustomCode;
    uint32_t dwMinDriver;
    bool bFaultsOnly;
};

const LABFILE g_astFiles[] = {
    {FWFAMILY_LU6, "Lu644xxCtrl", "Lu644xxCtrl", 27, 27, 0, 9000, false},
    {FWFAMILY_LU6, "Lu6Mod44", "Lu6Mod44", 18, 18, 0, 9000, false},
    {FWFAMILY_NY3, "Ny330xxCtrl", "Ny330xxCtrl", 26, 26, 0, 9000, false},
    {FWFAMILY_LU6, "Lu665xxCtrl", "Lu665xxCtrl", 26, 26, 1, 9000, false},
    {FWFAMILY_LU6, "Lu665xxCtrl", "Lu665xxCtrl", 27, 27, 1, 9000, false},
    {FWFAMILY_LU6, "Lu665xxCtrl", "Lu665xxCtrl", 26, 26, 3, 9000, false},
    {FWFAMILY_LU6, "Lu665xxCtrl", "Lu665xxCtrl", 27, 27, 3, 9000, false},
    {FWFAMILY_LU6, "Lu644xxCtrl", "Lu644xxCtrl", 28, 27, 0, 9000, true},
};

bool MakeFolder(const std::string& rsFolder)
{
    struct stat st;
    if (stat(rsFolder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return mkdir(rsFolder.c_str(), 0755) == 0;
}

bool WriteFile(const std::string& rsFolder, const LABFILE& rFile)
{
    const FWCOMPONENTROW* pstRow = FindFirmwareComponentByName(rFile.lFamily, rFile.pszRow);
    if (!pstRow)
        return false;
    char szName[96];
    snprintf(szName, sizeof(szName), "%s_type1_ver%03d_cc%02d.kfw", rFile.pszName, rFile.lNameVersion,
             rFile.lCustomCode);
    // A standard image of major version 1.
    const uint32_t dwVersion = 1u << 28 | static_cast<uint32_t>(rFile.lHeaderVersion) << 16 |
                               static_cast<uint32_t>(rFile.lCustomCode) << 8;
    const std::string sPath = rsFolder + "/" + szName;
    return SaveFirmwareFile(sPath.c_str(),
                            MakeFirmwareFile(MakeTaggedPlan(60, static_cast<uint32_t>(pstRow->lComponentId), dwVersion,
                                                            rFile.dwMinDriver, 0,
                                                            MakeFirmwareSteps(6, 40, static_cast<uint32_t>(
                                                                                         rFile.lHeaderVersion)))));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: zelm_labfirmware LAB_FOLDER FAULTS_FOLDER\n");
        return 2;
    }
    const std::string asFolders[2] = {argv[1], argv[2]};
    for (int f = 0; f < 2; ++f) {
        if (!MakeFolder(asFolders[f])) {
            fprintf(stderr, "zelm_labfirmware: %s cannot be made\n", asFolders[f].c_str());
            return 1;
        }
        for (const LABFILE& r : g_astFiles) {
            if (r.bFaultsOnly && f == 0)
                continue;
            if (!WriteFile(asFolders[f], r)) {
                fprintf(stderr, "zelm_labfirmware: %s cannot be written\n", r.pszName);
                return 1;
            }
        }
    }
    return 0;
}
