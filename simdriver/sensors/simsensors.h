// The health sensors of one open card of the series 7-10: the two sensor
// masks (which sensors exist) and one value per sensor register, with a slow,
// deterministic drift per read (no clock, no random numbers). Built from the
// card's "sensor." inventory keys when the handle opens; counts its reads, so
// that a read can be made to fail once on the n-th pass.
#ifndef ZELM_SIM_SIMSENSORS_H
#define ZELM_SIM_SIMSENSORS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "driverdefs/drvdefs.h"

// A sensor read that did not answer ("sensor.fail").
#define SIMSENSOR_ERR_READ 0x3C0
// A "sensor." key with a bad value; every sensor read then fails with it.
#define SIMSENSOR_ERR_CONFIG 0x3C1

class CSimSensors {
public:
    // Null for a card without sensors (series 3-6).
    static std::unique_ptr<CSimSensors> ForCard(int32_t lSeries, const std::map<std::string, std::string>& rmapConfig);

    // True when the register is one of the model's (masks and the sensors
    // the masks announce); then rdwError is 0 and rllValue the answer, or the
    // error with rsText.
    bool Read(int32_t lRegister, int64_t& rllValue, uint32_t& rdwError, std::string& rsText);
    bool Has(int32_t lRegister) const;

    // Masks a card of the series reports when the inventory does not say.
    static void DefaultMasks(int32_t lSeries, uint64_t& rqwMaskA, uint64_t& rqwMaskB);

private:
    CSimSensors() = default;

    uint64_t m_qwMaskA = 0;
    uint64_t m_qwMaskB = 0;
    std::map<int32_t, int64_t> m_mapFixed;     // "sensor.<register>": no drift
    std::map<int32_t, uint64_t> m_mapReads;    // reads per register so far
    int32_t m_lFailRegister = 0;               // "sensor.fail = <register>:<n>"
    uint64_t m_qwFailRead = 0;
    std::string m_sConfigError;
};

#endif
