// Complaints about the stand-in's own configuration (inventory, state files,
// setup-file values it cannot use): each one is printed to stderr at once, as
// "zelm-sim: <origin>:<line>: <text>", and kept for tests.
#ifndef ZELM_SIM_SIMDIAGNOSTICS_H
#define ZELM_SIM_SIMDIAGNOSTICS_H

#include <string>
#include <vector>

class CSimDiagnostics {
public:
    explicit CSimDiagnostics(bool bPrint = true);

    // lLine 0 leaves the line number out.
    void Report(const std::string& sOrigin, int lLine, const std::string& sText);
    const std::vector<std::string>& Messages() const { return m_vecMessages; }

private:
    bool m_bPrint;
    std::vector<std::string> m_vecMessages;
};

#endif
