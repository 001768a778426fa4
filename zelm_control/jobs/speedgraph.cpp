#include "jobs/speedgraph.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

double CSpeedGraph::Rate(const RATEINTERVAL& stInterval)
{
    return stInterval.dSeconds > 0 ? stInterval.dBytes / stInterval.dSeconds / 1048576.0 : 0.0;
}

QVector<double> CSpeedGraph::Points(const QVector<RATEINTERVAL>& vecIntervals)
{
    QVector<double> vecPoints;
    const int lRates = vecIntervals.size();
    if (lRates == 0)
        return vecPoints;
    // Group size rounded up: 1000 intervals give 1000 / 512 = 1, raised to 2, hence 500 points.
    // Bytes and times are summed before dividing, so a long interval weighs more than a short one;
    // averaging the single rates would lose that.
    int lGroup = lRates / MAX_POINTS;
    if (MAX_POINTS * lGroup < lRates)
        ++lGroup;
    vecPoints.reserve((lRates + lGroup - 1) / lGroup);
    for (int lFirst = 0; lFirst < lRates; lFirst += lGroup) {
        RATEINTERVAL stSum{0.0, 0.0};
        const int lEnd = std::min(lRates, lFirst + lGroup);
        for (int i = lFirst; i < lEnd; ++i) {
            stSum.dBytes += vecIntervals[i].dBytes;
            stSum.dSeconds += vecIntervals[i].dSeconds;
        }
        vecPoints.append(Rate(stSum));
    }
    return vecPoints;
}

SPEEDGRAPHLAYOUT CSpeedGraph::Layout(const QVector<double>& vecWrite, const QVector<double>& vecRead, bool bReadRan,
                                     int32_t lFileSizeMB, int lLastPassRates)
{
    SPEEDGRAPHLAYOUT st;
    st.lWidth = vecWrite.isEmpty() ? MAX_POINTS : vecWrite.size();

    double dTop = 0.0;
    for (double d : vecWrite)
        dTop = std::max(dTop, d);
    if (bReadRan)
        for (double d : vecRead)
            dTop = std::max(dTop, d);
    const double dRows = std::floor((std::floor(dTop) + 1023.0) / 1024.0);
    int lRows = dRows > MAX_ROWS ? MAX_ROWS : static_cast<int>(dRows);
    if (lRows < MAX_ROWS && lRows * 1024.0 - dTop < 512.0)
        ++lRows;
    st.lRows = lRows;
    st.lHeight = lRows * 50;
    for (int r = 1; r < lRows; ++r)
        st.listGridLabels << QString::number(lRows - r) + " GiB/s";

    int lDivisions = 8;
    if (vecWrite.size() <= 127)
        lDivisions = 2;
    else if (vecWrite.size() <= 255)
        lDivisions = 4;
    // The ticks divide the axis of the file's size exactly: a tick stands
    // where its amount of data lies, also where that is a part of a MiB.
    const int32_t lFile = std::max<int32_t>(lFileSizeMB, 0);
    double dSpacing = double(st.lWidth) / lDivisions;
    double dPerDivision = double(lFile) / lDivisions;
    if (lFile > 1024 && lFile % 1024 != 0) {
        int32_t lPerDivision = 128;
        while (lFile / lPerDivision > 8)
            lPerDivision *= 2;
        lDivisions = lFile / lPerDivision;
        dPerDivision = lPerDivision;
        dSpacing = st.lWidth / (double(lFile) / lPerDivision);
    }
    st.lDivisions = lDivisions;
    st.dTickSpacing = dSpacing;
    // Every position is a multiple of 1/8 MiB (or GiB): its digits fit in the precision.
    for (int k = 1; k < lDivisions; ++k) {
        const double dValue = dPerDivision * k;
        st.listTickLabels << (dValue > 1023 ? QString::number(dValue / 1024.0, 'g', 15) + " GiB"
                                            : QString::number(dValue, 'g', 15) + " MiB");
    }
    st.lStep = lLastPassRates > 0 ? std::max(1, st.lWidth / lLastPassRates) : 1;
    return st;
}

int CSpeedGraph::CurveY(const SPEEDGRAPHLAYOUT& stLayout, double dValue)
{
    const double dRange = stLayout.lRows * 1024.0;
    // Pixel rows count downwards, so rate 0 lies at lHeight + 5 and the full range at 5. With two
    // rows, 1024 MiB/s gives 100 + 5 - 50 = 55.
    const double dY = stLayout.lHeight + 5 - stLayout.lHeight * std::min(dValue, dRange) / dRange;
    return static_cast<int>(std::max(5.0, dY));
}

QImage CSpeedGraph::Draw(const QVector<double>& vecWrite, const QVector<double>& vecRead, bool bReadRan,
                         int32_t lFileSizeMB, int lLastPassRates)
{
    const SPEEDGRAPHLAYOUT st = Layout(vecWrite, vecRead, bReadRan, lFileSizeMB, lLastPassRates);
    const int W = st.lWidth;
    const int H = st.lHeight;
    QImage oImage(W + 70, H + 30, QImage::Format_RGB32);
    oImage.fill(Qt::black);
    QPainter oPainter(&oImage);
    oPainter.setPen(QPen(Qt::white));

    oPainter.drawRect(65, 5, W, H);
    oPainter.drawText(QRect(65, H + 5, W + 5, 20), Qt::AlignCenter, "Transfered amount of data");

    oPainter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    for (int r = 1; r < st.lRows; ++r) {
        const int y = (H / st.lRows) * r + 5;
        oPainter.drawLine(65, y, W + 65, y);
        oPainter.drawText(QPoint(25, y), st.listGridLabels.value(r - 1));
    }

    oPainter.save();
    oPainter.rotate(-90);
    oPainter.drawText(QRect(25 - oImage.height(), 0, H, 20), Qt::AlignCenter, "Transfer speed");
    oPainter.restore();

    oPainter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    for (int k = 1; k < st.lDivisions; ++k) {
        const double x = k * st.dTickSpacing + 65;
        oPainter.drawLine(QLineF(x, H - 5, x, H + 5));
        oPainter.drawText(QPointF(x, H - 10), st.listTickLabels.value(k - 1));
    }

    auto Curve = [&](const QVector<double>& vecPoints, const QColor& oColour) {
        oPainter.setPen(QPen(oColour, 2));
        for (int k = 0; k < vecPoints.size(); ++k)
            oPainter.drawPoint(st.lStep * k + 65, CurveY(st, vecPoints[k]));
    };
    Curve(vecWrite, Qt::red);
    oPainter.drawLine(W + 15, 15, W + 25, 15);
    oPainter.drawText(QPoint(W + 30, 20), "Write");
    if (bReadRan) {
        Curve(vecRead, Qt::green);
        oPainter.drawLine(W - 35, 15, W - 25, 15);
        oPainter.drawText(QPoint(W - 20, 20), "Read");
    }
    oPainter.end();
    return oImage;
}
