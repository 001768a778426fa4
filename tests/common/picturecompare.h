// Test helper: whether a widget shows a given picture, in a form that holds on
// every CPU.
#ifndef ZELM_PICTURECOMPARE_H
#define ZELM_PICTURECOMPARE_H

#include <QImage>
#include <QString>
#include <QtGlobal>

// Empty when oShown is the picture oExpected, else what differs. Both sides
// are compared premultiplied, the form a pixmap keeps its pixels in. Qt picks
// its conversion routines by CPU features, and they round semi-transparent
// pixels differently, so a channel may differ by 1; another picture differs by far more.
inline QString PictureDifference(const QImage& oShown, const QImage& oExpected)
{
    if (oShown.isNull())
        return "no picture shown";
    if (oShown.size() != oExpected.size())
        return QString("shown %1x%2, expected %3x%4")
            .arg(oShown.width()).arg(oShown.height()).arg(oExpected.width()).arg(oExpected.height());
    const QImage oA = oShown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage oB = oExpected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < oA.height(); ++y)
    {
        const QRgb* pA = reinterpret_cast<const QRgb*>(oA.constScanLine(y));
        const QRgb* pB = reinterpret_cast<const QRgb*>(oB.constScanLine(y));
        for (int x = 0; x < oA.width(); ++x)
        {
            for (int lShift = 0; lShift < 32; lShift += 8)
            {
                const int lA = int((pA[x] >> lShift) & 0xff);
                const int lB = int((pB[x] >> lShift) & 0xff);
                if (qAbs(lA - lB) > 1)
                    return QString("pixel (%1,%2) is %3, expected %4")
                        .arg(x).arg(y).arg(pA[x], 8, 16, QChar('0')).arg(pB[x], 8, 16, QChar('0'));
            }
        }
    }
    return QString();
}

#endif
