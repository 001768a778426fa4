// The calibration job: runs the driver's automatic offset (or offset and
// gain) calibration of an analog card and shows the driver's progress texts.
#ifndef ZELM_CALIBRATION_H
#define ZELM_CALIBRATION_H

#include <QString>

#include "jobs/jobthread.h"

// The driver could not finish the calibration (signals still connected).
#define JOBRESULT_CALIBFAILED 304

// Instruction for a card whose first analog path has these feature bits;
// empty when the form's default text stays.
QString CalibrationInstruction(int32_t lPathFeatures);

// The log line that ends a calibration with this result.
QString CalibrationResultText(uint32_t dwResult);

class CCalibThread : public CJobThread {
    Q_OBJECT

public:
    CCalibThread() : CJobThread(nullptr) {}

protected:
    uint32_t DoJob() override;
};

class CCalibration : public CJob {
    Q_OBJECT

public:
    CCalibration(CARDINFO* pstCard, QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());

    void ProcessJobInfo(JOBINFO* pstJobInfo) override;

public slots:
    void slStart() override;

private:
    void SetLogFontFamily(const QString& sFamily);
};

#endif
