// The maker's mark, the program's window icon: a rounded square with a K.
// Shared by the image generator (make_images) and the build-time tool that
// renders the desktop icons at every size (desktop/appicons.cpp).
#ifndef ZELM_BRANDMARK_H
#define ZELM_BRANDMARK_H

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>

// Brand colours of our own.
inline const QColor kBrandDark(0x15, 0x3a, 0x6b);
inline const QColor kBrand(0x2f, 0x6f, 0xb5);
inline const QColor kAccent(0x3d, 0xc8, 0xe0);

inline void DrawKMark(QPainter& p, const QRectF& oBox)
{
    // Rounded square with the K made of a stem, a white upper arm and an
    // accent-coloured lower arm. Drawn in the 32-unit space of oBox.
    p.save();
    p.translate(oBox.topLeft());
    p.scale(oBox.width() / 32.0, oBox.height() / 32.0);
    QLinearGradient g(0, 0, 32, 32);
    g.setColorAt(0, kBrand.lighter(115));
    g.setColorAt(1, kBrandDark);
    p.setPen(QPen(kBrandDark.darker(130), 0.6));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    // soft highlight on the upper half
    QLinearGradient h(0, 1, 0, 16);
    h.setColorAt(0, QColor(255, 255, 255, 70));
    h.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(h);
    p.drawRoundedRect(QRectF(2, 2, 28, 14), 6, 6);

    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 7.0, 4.6, 18.0));
    QPolygonF oUpper;
    oUpper << QPointF(13.1, 14.2) << QPointF(19.6, 7.0) << QPointF(25.4, 7.0) << QPointF(15.8, 17.6) << QPointF(13.1, 17.6);
    p.drawPolygon(oUpper);
    p.setBrush(kAccent);
    QPolygonF oLower;
    oLower << QPointF(16.4, 15.6) << QPointF(19.6, 15.6) << QPointF(26.0, 25.0) << QPointF(20.4, 25.0) << QPointF(15.0, 17.2);
    p.drawPolygon(oLower);
    p.restore();
}

#endif
