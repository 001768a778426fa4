// The driver setup file "$HOME/.zelm_drv/zelm_drv.conf", shared with the driver
// library: "[" section "]" header lines and "key = value" entry lines.
// Plain C++ (no Qt), so that the stand-in driver reads it by the same rules.
// Every operation opens, works on and closes the file before it returns.
//
// A section name matches only the header whose name (the text after "[" up to
// "]") equals it; the empty name stands for the first section of the file. A
// key matches only the entry whose name (the text before " = ") equals it.
// Writes whose line would exceed SETUP_MAX_LINE characters, or whose key,
// value or section name holds a control character, are refused (false, the
// file stays as it is); so are keys that hold " = " or end with " =", whose
// entry would split elsewhere. Integers are stored as unsigned decimal ("%u").
// Each operation holds an advisory lock on the setup folder for its whole
// read-modify-write, and a write that fails leaves the file as it was.
#ifndef ZELM_SETUPFILE_H
#define ZELM_SETUPFILE_H

#include <cstdint>
#include <string>
#include <vector>

// Longest line the file holds (without the line feed).
#define SETUP_MAX_LINE 99
// Largest file that is read (16 MiB). Every operation reads the whole file, so
// a larger one is refused like an unreadable file: the operation fails, the
// file stays as it is, and the error output says so once. A write that would
// take the file past the bound is refused the same way, with one line on the
// error output naming the entry or section not written.
#define SETUP_MAX_FILE_BYTES (size_t(16) << 20)

// The path the operations use, built from HOME ("/root" when unset).
std::string SetupFilePath();

bool SetupSectionExists(const char* pszSection, bool bCreate);
// The names of all sections in file order, read in one operation: a name in
// the list is one that SetupSectionExists finds.
bool SetupSectionNames(std::vector<std::string>* pvecNames);
bool SetupDeleteSection(const char* pszSection);
bool SetupReadString(const char* pszSection, const char* pszKey, char* pszBuffer, uint32_t dwSize,
                     const char* pszDefault, bool bCreate);
bool SetupWriteString(const char* pszSection, const char* pszKey, const char* pszValue, bool bCreate);
bool SetupReadInt(const char* pszSection, const char* pszKey, uint32_t* pdwValue, uint32_t dwDefault, bool bCreate);
bool SetupWriteInt(const char* pszSection, const char* pszKey, uint32_t dwValue, bool bCreate);
// Gives the section pszSection the name pszNewName, keeping its entries and
// their order; refused (false, nothing changed) when pszNewName exists already.
bool SetupRenameSection(const char* pszSection, const char* pszNewName);

// After an operation of this thread returned false: why, when the file itself
// was the cause, as "the setup file <path> <reason>" ("... is a folder",
// "... cannot be opened: Permission denied", "... would grow past 16 MiB");
// empty when the operation refused on its own (a missing section or key, a
// value it cannot store).
std::string SetupLastFailure();

// Whether this copy of the code says so on the error output when it refuses
// a file for its size or a write for the size bound (on unless switched off;
// the stand-in driver, which reads the same file in the program's process,
// leaves that to the program).
void SetupReportOversize(bool bOn);

// Tests only: the lNth write of the setup file from now on fails (as a full
// disk would make it); 0 switches this off.
void SetupFailWriteForTest(int lNth);

#endif
