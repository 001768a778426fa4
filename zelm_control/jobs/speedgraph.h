// The graph of one hard-disk block size: the write and read rates over the
// amount of data transferred, painted into an image (safe on any thread: no
// widget is involved). Points, layout and painting are separate, so that the
// numbers can be checked without looking at pixels.
#ifndef ZELM_SPEEDGRAPH_H
#define ZELM_SPEEDGRAPH_H

#include <QImage>
#include <QStringList>
#include <QVector>
#include <cstdint>

// One measured interval of a pass: bytes completed over the time they took.
struct RATEINTERVAL {
    double dBytes;
    double dSeconds;   // > 0
};

// Where the parts of a graph go.
struct SPEEDGRAPHLAYOUT {
    int lWidth = 0;            // plot width W (pixels)
    int lHeight = 0;           // plot height H (pixels)
    int lRows = 0;             // grid rows of 1 GiB/s
    int lDivisions = 0;        // divisions of the data axis
    double dTickSpacing = 0;   // pixels per division
    QStringList listTickLabels;  // labels of the ticks 1 .. divisions - 1
    QStringList listGridLabels;  // labels of the grid lines, top first
    int lStep = 1;             // pixels between two curve points
};

class CSpeedGraph {
public:
    static constexpr int MAX_POINTS = 512;
    // Most grid rows (GiB/s) a graph shows; faster points are drawn at the top.
    static constexpr int MAX_ROWS = 32;

    // At most MAX_POINTS points (MiB/s) of a pass, each the bytes of its
    // consecutive intervals over their time.
    static QVector<double> Points(const QVector<RATEINTERVAL>& vecIntervals);
    // Rate of one interval in MiB/s.
    static double Rate(const RATEINTERVAL& stInterval);

    // lFileSizeMB: the test file's size; lLastPassRates: the intervals of the
    // last pass that ran (the read pass when it ran).
    static SPEEDGRAPHLAYOUT Layout(const QVector<double>& vecWrite, const QVector<double>& vecRead, bool bReadRan,
                                   int32_t lFileSizeMB, int lLastPassRates);
    static QImage Draw(const QVector<double>& vecWrite, const QVector<double>& vecRead, bool bReadRan,
                       int32_t lFileSizeMB, int lLastPassRates);
    // The y of a rate on the curve (top of the plot at 5).
    static int CurveY(const SPEEDGRAPHLAYOUT& stLayout, double dValue);
};

#endif
