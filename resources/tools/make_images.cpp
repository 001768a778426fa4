// Draws the program's icons and logos with QPainter and writes them as PNG
// files below the given resources folder (images/ and customstyle/).
//
// Every icon is drawn in a 32 x 32 unit space and rendered at its pixel size,
// so the shapes stay bold enough to read when a button shows them at 16 px.
// Run once after changing a drawing; the PNGs are kept in the repository.

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QConicalGradient>
#include <QtMath>
#include <cstdio>
#include <functional>

#include "brandmark.h"

namespace
{

// Brand colours of our own (the mark's in brandmark.h).
const QColor kPartner(0x5e, 0x2b, 0x97);
const QColor kPartnerAccent(0x8c, 0xc6, 0x3f);

// Set by main before the first drawing and read by Render, which puts it in front of each relative
// path.
QString g_sOutDir;
// Counted up by Render when a file can't be saved. The run goes on with the next picture, and main
// turns the count into the exit code.
int g_lFailures = 0;

// y0 and y1 are positions in the drawing's own units, not relative to the shape that gets filled.
// Beyond them the end colours simply continue, so a shape that covers just part of the range shows
// just that part of the blend.
QLinearGradient VGrad(qreal y0, qreal y1, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Renders one drawing at lW x lH pixels; the drawing works in a space of
// (32 * lW / lUnits) units so that every icon shares one coordinate system.
void Render(const QString& sRelPath, int lW, int lH, qreal dUnitsWide,
            const std::function<void(QPainter&)>& fnDraw)
{
    // Premultiplied ARGB is the format Qt's raster painter blends fastest in. It is turned into
    // plain ARGB only for saving.
    QImage oImg(lW, lH, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this fill stray pixels would show
    // wherever the drawing leaves the background free.
    oImg.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted and saved, so all
        // painting is finished by then.
        QPainter p(&oImg);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The scale comes from the width alone and serves both axes. A 48 pixel icon with 32 units
        // gets 1.5; a logo of 240 pixels and 240 units gets 1, so its 72 pixel height is 72 units.
        const qreal dScale = lW / dUnitsWide;
        p.scale(dScale, dScale);
        fnDraw(p);
    }
    const QString sPath = g_sOutDir + "/" + sRelPath;
    // Creates the subfolders on the way and does nothing if they are there. A failure here is not
    // reported by itself, but shows when the save below fails.
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    if (!oImg.convertToFormat(QImage::Format_ARGB32).save(sPath, "PNG"))
    {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sPath));
        ++g_lFailures;
    }
}

// Square pictures only: the 32 unit space is the same for every size, so lSize changes the
// sharpness and not the layout. 64 pixels, for example, draw each unit as two pixels.
void Icon(const QString& sName, int lSize, const std::function<void(QPainter&)>& fnDraw)
{
    Render("images/" + sName, lSize, lSize, 32.0, fnDraw);
}

// ---------------------------------------------------------------------------
// Building blocks

void DrawChip(QPainter& p, const QRectF& oBody, int lPinsPerSide)
{
    // All measures follow from the body's width, and the side pins reuse the offsets of the top
    // and bottom pins, so oBody is expected to be square. The pins stick out by 22 % of the width
    // beyond oBody; callers must leave that margin.
    const qreal dPinLen = oBody.width() * 0.22;
    const qreal dPitch = oBody.width() / lPinsPerSide;
    const qreal dPinW = dPitch * 0.5;
    p.setPen(QPen(QColor(0x3e, 0x43, 0x4a), 0.45));
    p.setBrush(QColor(0xa9, 0xb0, 0xb8));
    for (int i = 0; i < lPinsPerSide; ++i)
    {
        // Centres each pin in its share of the side. With a 16 unit body and 4 pins the pitch is 4
        // and the pin 2 wide, so the first pin runs from 1 to 3.
        const qreal dOff = dPitch * (i + 0.5) - dPinW / 2;
        // Each pin is one unit longer than its visible part and reaches under the body. The body
        // is painted after the pins and hides that end, so no gap can show at the edge.
        p.drawRect(QRectF(oBody.left() + dOff, oBody.top() - dPinLen, dPinW, dPinLen + 1));
        p.drawRect(QRectF(oBody.left() + dOff, oBody.bottom() - 1, dPinW, dPinLen + 1));
        p.drawRect(QRectF(oBody.left() - dPinLen, oBody.top() + dOff, dPinLen + 1, dPinW));
        p.drawRect(QRectF(oBody.right() - 1, oBody.top() + dOff, dPinLen + 1, dPinW));
    }
    p.setPen(QPen(QColor(0x10, 0x12, 0x15), 0.7));
    p.setBrush(VGrad(oBody.top(), oBody.bottom(), QColor(0x4a, 0x50, 0x59), QColor(0x1c, 0x1f, 0x24)));
    p.drawRoundedRect(oBody, oBody.width() * 0.08, oBody.width() * 0.08);
    // die outline and pin-1 mark
    const QRectF oDie = oBody.adjusted(oBody.width() * 0.22, oBody.height() * 0.22,
                                       -oBody.width() * 0.22, -oBody.height() * 0.22);
    p.setPen(QPen(QColor(0x7a, 0x82, 0x8e), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(oDie);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xcc, 0xd2));
    // The mark's near edges lie 12 % inside the body and its centre at 19.5 %, so it covers the
    // die's corner at 22 %. It has to be painted after the die outline.
    const qreal dDot = oBody.width() * 0.075;
    p.drawEllipse(QPointF(oBody.left() + oBody.width() * 0.12 + dDot, oBody.top() + oBody.height() * 0.12 + dDot), dDot, dDot);
}

// A measurement card seen from the front: board, slot bracket, edge fingers, chip.
void DrawCard(QPainter& p)
{
    // slot bracket
    p.setPen(QPen(QColor(0x55, 0x5b, 0x63), 0.5));
    p.setBrush(VGrad(0, 32, QColor(0xe3, 0xe6, 0xea), QColor(0x9a, 0xa1, 0xa9)));
    p.drawRect(QRectF(1.5, 3.5, 2.6, 23));
    // gold fingers below the board
    p.setPen(QPen(QColor(0x8a, 0x66, 0x10), 0.35));
    // The fingers start at 21.0 while the board reaches down to 21.5. Painting the board
    // afterwards covers their upper ends, so they seem to come out from below it. The loop gives
    // nine fingers, the last at 23.4.
    p.setBrush(QColor(0xe8, 0xbb, 0x3a));
    for (qreal x = 9.0; x < 23.5; x += 1.8)
        p.drawRect(QRectF(x, 21.0, 1.1, 3.0));
    // board
    p.setPen(QPen(QColor(0x12, 0x4a, 0x1c), 0.7));
    p.setBrush(VGrad(5, 22, QColor(0x4c, 0xa8, 0x58), QColor(0x22, 0x6e, 0x2e)));
    p.drawRoundedRect(QRectF(4.0, 5.5, 25.0, 16.0), 1.2, 1.2);
    // traces
    p.setPen(QPen(QColor(0x8f, 0xd6, 0x96, 170), 0.6));
    p.drawLine(QPointF(6.5, 9.0), QPointF(12.5, 9.0));
    p.drawLine(QPointF(6.5, 12.0), QPointF(12.5, 12.0));
    p.drawLine(QPointF(22.0, 15.0), QPointF(27.0, 15.0));
    p.drawLine(QPointF(6.5, 17.5), QPointF(12.5, 17.5));
    // connector on the bracket side
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 0.4));
    p.setBrush(QColor(0xb9, 0xbe, 0xc4));
    p.drawRect(QRectF(4.3, 13.5, 2.2, 5.5));
    // chip
    DrawChip(p, QRectF(14.0, 9.0, 7.5, 7.5), 3);
}

// The light centre is moved up and to the left, and the radius of 1.5 dR lets the dark colour be
// reached just at the lower right rim, which makes the disc look domed. The white outline sets it
// off from the drawing below; half of its width lies outside dR.
void DrawBadge(QPainter& p, const QPointF& oC, qreal dR, const QColor& oLight, const QColor& oDark)
{
    QRadialGradient g(oC.x() - dR * 0.35, oC.y() - dR * 0.45, dR * 1.5);
    g.setColorAt(0, oLight);
    g.setColorAt(1, oDark);
    p.setPen(QPen(Qt::white, 1.3));
    p.setBrush(g);
    p.drawEllipse(oC, dR, dR);
}

// Two crossing bars in opaque white, so their overlap can't be seen. dHalf is the length from the
// centre to an arm's end; it must stay below the radius of the badge that the sign stands on.
void DrawPlus(QPainter& p, const QPointF& oC, qreal dHalf, qreal dThick)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(oC.x() - dHalf, oC.y() - dThick / 2, 2 * dHalf, dThick));
    p.drawRect(QRectF(oC.x() - dThick / 2, oC.y() - dHalf, dThick, 2 * dHalf));
}

// Arc from dStart over dSpan degrees (counter-clockwise positive) with an
// arrow head at its end.
void DrawArcArrow(QPainter& p, const QPointF& oC, qreal dR, qreal dStart, qreal dSpan,
                  qreal dWidth, const QColor& oColor)
{
    // Angles are in degrees as Qt's paths count them: 0 points right and positive values run
    // counter-clockwise on the screen.
    const QRectF oBox(oC.x() - dR, oC.y() - dR, 2 * dR, 2 * dR);
    QPainterPath oArc;
    oArc.arcMoveTo(oBox, dStart);
    oArc.arcTo(oBox, dStart, dSpan);
    // The flat cap ends the band exactly at the end angle, where the base of the arrow head sits.
    // A round or square cap would push the band further into the head.
    p.setPen(QPen(oColor, dWidth, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(oArc);

    const qreal dEnd = qDegreesToRadians(dStart + dSpan);
    const qreal dSign = dSpan >= 0 ? 1.0 : -1.0;
    // The y axis points down, so the sine is subtracted here. oDir is the tangent in the direction
    // of travel and oNorm points away from the centre. For a start of 100 and a span of 140 the
    // arc ends at 240 degrees, lower left, and oDir is about (0.87, 0.5), right and down, on
    // towards the bottom. A negative span turns oDir round.
    const QPointF oEnd(oC.x() + dR * qCos(dEnd), oC.y() - dR * qSin(dEnd));
    const QPointF oDir(-qSin(dEnd) * dSign, -qCos(dEnd) * dSign);
    const QPointF oNorm(qCos(dEnd), -qSin(dEnd));
    // The head's base is 3.2 line widths across and its tip lies 1.76 line widths past the arc's
    // end. The head therefore takes up room beyond dSpan, which callers must leave free.
    const qreal dHead = dWidth * 1.6;
    QPolygonF oHead;
    oHead << oEnd + oDir * dHead * 1.1 << oEnd + oNorm * dHead << oEnd - oNorm * dHead;
    p.setPen(Qt::NoPen);
    p.setBrush(oColor);
    p.drawPolygon(oHead);
}

// Two equal arcs half a turn apart, from 100 to 240 degrees and from 280 to 60. The gaps of 40
// degrees between them are for the arrow heads.
void DrawRefresh(QPainter& p, const QPointF& oC, qreal dR, qreal dWidth, const QColor& oColor)
{
    DrawArcArrow(p, oC, dR, 100, 140, dWidth, oColor);
    DrawArcArrow(p, oC, dR, 280, 140, dWidth, oColor);
}

// Pencil lying along +x with its tip at the origin, then placed by the caller.
void DrawPencil(QPainter& p, const QPointF& oTip, qreal dAngle)
{
    // Moving first and rotating second keeps the tip exactly on oTip, whatever the angle. Positive
    // angles turn clockwise on the screen, so -45 makes the shaft rise to the right from the tip.
    // The restore at the end gives the caller its own coordinates back.
    p.save();
    p.translate(oTip);
    p.rotate(dAngle);
    const qreal w = 2.6;
    QPolygonF oWood;
    oWood << QPointF(0, 0) << QPointF(4.5, -w) << QPointF(4.5, w);
    p.setPen(QPen(QColor(0x5a, 0x3b, 0x12), 0.5));
    p.setBrush(QColor(0xf1, 0xcf, 0x98));
    p.drawPolygon(oWood);
    QPolygonF oLead;
    // At 1.6 units from the tip the wood is about 0.92 to either side of the axis. The lead is
    // 0.95 there and so covers the wood and its edges completely.
    oLead << QPointF(0, 0) << QPointF(1.6, -0.95) << QPointF(1.6, 0.95);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawPolygon(oLead);
    // The blend runs across the shaft in the rotated coordinates, so the shading turns with the
    // pencil.
    QLinearGradient g(0, -w, 0, w);
    g.setColorAt(0, QColor(0xff, 0xe0, 0x6a));
    g.setColorAt(0.5, QColor(0xf6, 0xb8, 0x18));
    g.setColorAt(1, QColor(0xc9, 0x86, 0x00));
    p.setPen(QPen(QColor(0x7a, 0x52, 0x00), 0.5));
    p.setBrush(g);
    // The parts follow each other without a gap: the shaft from 4.5 to 16.0, the metal ring to
    // 17.8 and the rubber to 20.6. Changing one length means moving the parts behind it.
    p.drawRect(QRectF(4.5, -w, 11.5, 2 * w));
    p.setBrush(QColor(0xc3, 0xc7, 0xcc));
    p.drawRect(QRectF(16.0, -w, 1.8, 2 * w));
    p.setBrush(QColor(0xf0, 0x8a, 0x9a));
    p.drawRoundedRect(QRectF(17.8, -w, 2.8, 2 * w), 1.0, 1.0);
    p.restore();
}

// A solid block arrow from oFrom to oTo.
void DrawBlockArrow(QPainter& p, const QPointF& oFrom, const QPointF& oTo, qreal dShaft,
                    qreal dHeadW, qreal dHeadL, const QColor& oLight, const QColor& oDark)
{
    // The arrow is built along the positive x axis, from 0 to the line's length, and then turned
    // into place. QLineF counts its angle counter-clockwise and the painter rotates clockwise,
    // hence the minus sign. From (16, 2) to (16, 25) the angle is 270, and rotating by -270 makes
    // the x axis point down.
    const QLineF oLine(oFrom, oTo);
    const qreal dLen = oLine.length();
    p.save();
    p.translate(oFrom);
    p.rotate(-oLine.angle());
    QPolygonF oPoly;
    // dHeadL has to be smaller than the distance between the points, or the shaft would fold back
    // behind its start. With a length of 26 and a head of 8.5 the shaft is 17.5 long.
    oPoly << QPointF(0, -dShaft / 2) << QPointF(dLen - dHeadL, -dShaft / 2)
          << QPointF(dLen - dHeadL, -dHeadW / 2) << QPointF(dLen, 0)
          << QPointF(dLen - dHeadL, dHeadW / 2) << QPointF(dLen - dHeadL, dShaft / 2)
          << QPointF(0, dShaft / 2);
    // The light and dark sides turn with the arrow: one that points right is light at its upper
    // edge, one that points left at its lower edge.
    QLinearGradient g(0, -dHeadW / 2, 0, dHeadW / 2);
    g.setColorAt(0, oLight);
    g.setColorAt(1, oDark);
    p.setPen(QPen(oDark.darker(140), 0.7, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(g);
    p.drawPolygon(oPoly);
    p.restore();
}

// Both states use the same shapes and differ in colours only, so a button can swap the two
// pictures without the symbol moving.
void DrawTrash(QPainter& p, bool bEnabled)
{
    const QColor oLine = bEnabled ? QColor(0x2c, 0x34, 0x3c) : QColor(0xa4, 0xa8, 0xac);
    const QColor oTop = bEnabled ? QColor(0x9c, 0xaa, 0xb8) : QColor(0xe4, 0xe6, 0xe8);
    const QColor oBottom = bEnabled ? QColor(0x4e, 0x5c, 0x6a) : QColor(0xc6, 0xc9, 0xcc);
    const QColor oGroove = bEnabled ? QColor(0x2c, 0x34, 0x3c, 200) : QColor(0xa8, 0xac, 0xb0);

    // body
    QPainterPath oBody;
    oBody.moveTo(7.5, 10.5);
    oBody.lineTo(24.5, 10.5);
    oBody.lineTo(22.8, 28.0);
    oBody.quadTo(22.6, 29.5, 21.0, 29.5);
    oBody.lineTo(11.0, 29.5);
    oBody.quadTo(9.4, 29.5, 9.2, 28.0);
    oBody.closeSubpath();
    // The blend runs from side to side with its brightest point at 35 % of the width, about x =
    // 13.5, so the flat outline looks like a round bin lit from the left.
    QLinearGradient g(7.5, 0, 24.5, 0);
    g.setColorAt(0, oBottom);
    g.setColorAt(0.35, oTop);
    g.setColorAt(1, oBottom);
    p.setPen(QPen(oLine, 0.9));
    p.setBrush(g);
    p.drawPath(oBody);
    // grooves
    p.setPen(QPen(oGroove, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.3, 13.5), QPointF(12.8, 26.5));
    p.drawLine(QPointF(16.0, 13.5), QPointF(16.0, 26.5));
    p.drawLine(QPointF(19.7, 13.5), QPointF(19.2, 26.5));
    // handle and lid
    p.setPen(QPen(oLine, 0.9));
    p.setBrush(Qt::NoBrush);
    // The handle reaches down to 7.5 and the lid starts at 6.5. Since the lid is painted second,
    // it hides the handle's lower edge and only the bow above it stays visible.
    p.drawRoundedRect(QRectF(12.5, 3.5, 7.0, 4.0), 1.2, 1.2);
    p.setBrush(VGrad(6.5, 10, oTop, oBottom));
    p.drawRoundedRect(QRectF(5.5, 6.5, 21.0, 3.6), 1.2, 1.2);
}

// Text as a path, left aligned at x with its cap height placed on baseline y.
void DrawText(QPainter& p, const QFont& oFont, const QString& sText, qreal x, qreal y,
              const QBrush& oBrush)
{
    // Outlines instead of drawText let the text take any brush and scale like the other shapes.
    // The font's pixel size counts in drawing units here, not in pixels of the finished image.
    QPainterPath oPath;
    oPath.addText(x, y, oFont, sText);
    p.setPen(Qt::NoPen);
    p.setBrush(oBrush);
    p.drawPath(oPath);
}

// The same, with the font made smaller until the text fits into dMaxWidth.
void DrawTextFit(QPainter& p, QFont oFont, const QString& sText, qreal x, qreal y, qreal dMaxWidth,
                 const QBrush& oBrush)
{
    // Works on its own copy of the font, one step at a time, and stops at 6 even if the text is
    // still too wide. The font must have been given a pixel size: with a point size pixelSize()
    // returns -1 and nothing shrinks. The letter spacing is absolute and keeps its value while the
    // letters get smaller.
    while (oFont.pixelSize() > 6 && QFontMetricsF(oFont).horizontalAdvance(sText) > dMaxWidth)
        oFont.setPixelSize(oFont.pixelSize() - 1);
    DrawText(p, oFont, sText, x, y, oBrush);
}

// If the family is not installed, Qt silently takes another one, and the text's width changes with
// it. The callers draw through DrawTextFit, which then reduces the size where needed. The size is
// rounded, as setPixelSize takes whole numbers.
QFont LogoFont(qreal dPx, int lWeight, qreal dSpacing)
{
    QFont f("URW Gothic");
    f.setPixelSize(qRound(dPx));
    f.setWeight(lWeight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, dSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// ---------------------------------------------------------------------------

void MakeIcons()
{
    // With pins of 3.52 units the chip spans 4.48 to 27.52, which leaves an even margin on all
    // sides.
    Icon("chip.png", 32, [](QPainter& p) { DrawChip(p, QRectF(8, 8, 16, 16), 4); });

    // The order matters here and in the icons below: the card first, then the badge over its lower
    // right corner, then the sign at the same centre as the badge.
    Icon("adddemo.png", 32, [](QPainter& p) {
        DrawCard(p);
        DrawBadge(p, QPointF(24.5, 24.5), 7.0, QColor(0x7c, 0xc9, 0xff), QColor(0x11, 0x5c, 0xc2));
        DrawPlus(p, QPointF(24.5, 24.5), 4.3, 2.3);
    });

    Icon("editdemo.png", 32, [](QPainter& p) {
        DrawCard(p);
        // The pencil is 20.6 long, so at 45 degrees its far end comes to about (27.6, 14.4), still
        // inside the icon.
        DrawPencil(p, QPointF(13.0, 29.0), -45);
    });

    Icon("updatecachedcard.png", 32, [](QPainter& p) {
        DrawCard(p);
        DrawBadge(p, QPointF(24.5, 24.5), 7.0, QColor(0x8d, 0xe0, 0x8f), QColor(0x1d, 0x84, 0x2a));
        // With a width of 1.9 the arrow heads reach about 6.7 units from the centre, just inside
        // the badge's radius of 7.
        DrawRefresh(p, QPointF(24.5, 24.5), 3.7, 1.9, Qt::white);
    });

    Icon("firmware_update.png", 32, [](QPainter& p) {
        DrawChip(p, QRectF(5.5, 5.5, 15, 15), 4);
        DrawBadge(p, QPointF(24.0, 24.0), 7.0, QColor(0x8d, 0xe0, 0x8f), QColor(0x1d, 0x84, 0x2a));
        QPolygonF oArrow;
        // Outline of an upward arrow, clockwise from its tip and symmetric about x = 24, the
        // badge's centre.
        oArrow << QPointF(24, 18.6) << QPointF(28.6, 23.6) << QPointF(25.7, 23.6) << QPointF(25.7, 28.6)
               << QPointF(22.3, 28.6) << QPointF(22.3, 23.6) << QPointF(19.4, 23.6);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(oArrow);
    });

    Icon("switch_firmware.png", 32, [](QPainter& p) {
        // The heads are 11.5 high on axes only 11 apart, so their heights overlap by half a unit.
        // They don't touch because they sit at opposite ends: this one from x = 20.5 to 29, the
        // other from 3 to 11.5.
        DrawBlockArrow(p, QPointF(3.0, 10.5), QPointF(29.0, 10.5), 5.0, 11.5, 8.5,
                       QColor(0x6f, 0xb2, 0xff), QColor(0x15, 0x5c, 0xc8));
        DrawBlockArrow(p, QPointF(29.0, 21.5), QPointF(3.0, 21.5), 5.0, 11.5, 8.5,
                       QColor(0xff, 0xc2, 0x6b), QColor(0xd8, 0x6a, 0x00));
    });

    Icon("calibration.png", 32, [](QPainter& p) {
        // scale
        p.setPen(QPen(QColor(0x8a, 0x68, 0x0c), 0.8));
        p.setBrush(VGrad(15, 27, QColor(0xff, 0xe0, 0x7a), QColor(0xe2, 0xa8, 0x16)));
        p.drawRoundedRect(QRectF(1.5, 15.5, 29.0, 11.5), 1.5, 1.5);
        p.setPen(QPen(QColor(0x33, 0x2a, 0x10), 0.9, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i <= 10; ++i)
        {
            // Eleven ticks from 4.0 to 28.0. Numbers 0, 5 and 10 are long, and number 5 falls on x
            // = 16, exactly below the pointer.
            const qreal x = 4.0 + i * 2.4;
            const qreal dLen = (i % 5 == 0) ? 6.0 : 3.5;
            p.drawLine(QPointF(x, 15.5), QPointF(x, 15.5 + dLen));
        }
        // pointer
        p.setPen(QPen(QColor(0xc6, 0x1b, 0x1b), 1.5, Qt::SolidLine, Qt::FlatCap));
        // The line starts at 10.0, above the triangle's tip at 11.5. The triangle is painted over
        // it, so the two join without a gap.
        p.drawLine(QPointF(16.0, 10.0), QPointF(16.0, 24.5));
        QPolygonF oTri;
        oTri << QPointF(10.5, 2.5) << QPointF(21.5, 2.5) << QPointF(16.0, 11.5);
        p.setPen(QPen(QColor(0x8e, 0x0e, 0x0e), 0.8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(VGrad(2, 11, QColor(0xff, 0x6a, 0x5e), QColor(0xd0, 0x1c, 0x1c)));
        p.drawPolygon(oTri);
    });

    Icon("speedtest.png", 32, [](QPainter& p) {
        const QPointF c(16, 17);
        const qreal r = 14.0;
        p.setPen(QPen(QColor(0x2b, 0x33, 0x3b), 2.0));
        QRadialGradient g(c.x() - 3, c.y() - 5, r * 1.4);
        g.setColorAt(0, QColor(0xff, 0xff, 0xff));
        g.setColorAt(1, QColor(0xd3, 0xda, 0xe1));
        p.setBrush(g);
        p.drawEllipse(c, r, r);
        // coloured band from 225 deg clockwise to -45 deg
        const qreal rb = 10.2;
        const QRectF oBand(c.x() - rb, c.y() - rb, 2 * rb, 2 * rb);
        // drawArc takes its angles in sixteenths of a degree, and a negative span runs clockwise.
        auto band = [&](qreal a0, qreal span, const QColor& col) {
            p.setPen(QPen(col, 3.2, Qt::SolidLine, Qt::FlatCap));
            p.drawArc(oBand, qRound(a0 * 16), qRound(span * 16));
        };
        // Each part starts where the one before it ends: 225 to 90, 90 to 10 and 10 to -45
        // degrees. Together they make 270 degrees; a changed span means a changed start for the
        // next part.
        band(225, -135, QColor(0x2e, 0xb8, 0x4b));
        band(90, -80, QColor(0xf2, 0xc0, 0x1e));
        band(10, -55, QColor(0xe5, 0x35, 0x2b));
        // ticks
        p.setPen(QPen(QColor(0x2b, 0x33, 0x3b), 0.9, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i <= 6; ++i)
        {
            // Seven ticks in steps of 45 degrees cover the same range as the band, from 225 down
            // to -45. They end at radius 8.3, just inside the band's inner edge at 8.6.
            const qreal a = qDegreesToRadians(225.0 - i * 45.0);
            p.drawLine(QPointF(c.x() + 6.6 * qCos(a), c.y() - 6.6 * qSin(a)),
                       QPointF(c.x() + 8.3 * qCos(a), c.y() - 8.3 * qSin(a)));
        }
        // needle
        const qreal an = qDegreesToRadians(35.0);
        const QPointF oTip(c.x() + 10.5 * qCos(an), c.y() - 10.5 * qSin(an));
        // Half the needle's base, at right angles to its direction. The base is 2.8 wide and
        // disappears below the hub, which has a radius of 2.4 and is painted last.
        const QPointF oN(-qSin(an) * 1.4, -qCos(an) * 1.4);
        QPolygonF oNeedle;
        oNeedle << oTip << c + oN << c - oN;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc6, 0x1b, 0x1b));
        p.drawPolygon(oNeedle);
        p.setBrush(QColor(0x2b, 0x33, 0x3b));
        p.drawEllipse(c, 2.4, 2.4);
    });

    Icon("discovery.png", 32, [](QPainter& p) {
        const QPointF c(16, 16);
        const qreal r = 14.0;
        QRadialGradient g(c, r);
        g.setColorAt(0, QColor(0x1e, 0x6b, 0x2a));
        g.setColorAt(1, QColor(0x06, 0x2a, 0x0e));
        p.setPen(QPen(QColor(0x9a, 0xa3, 0xab), 1.6));
        p.setBrush(g);
        p.drawEllipse(c, r, r);
        p.setPen(QPen(QColor(0x5c, 0xd1, 0x6c, 150), 0.7));
        p.setBrush(Qt::NoBrush);
        for (qreal rr : {4.5, 9.0})
            p.drawEllipse(c, rr, rr);
        p.drawLine(QPointF(c.x() - r + 1, c.y()), QPointF(c.x() + r - 1, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - r + 1), QPointF(c.x(), c.y() + r - 1));
        // sweep: bright at its leading edge (40 deg), fading counter-clockwise
        const qreal dLead = 40.0;
        // A conical gradient counts its stops counter-clockwise from the start angle as parts of a
        // full turn. 0.22 of a turn is about 79 degrees, so the colour has faded out just before
        // the 80 degree pie ends and no hard edge shows there.
        QConicalGradient s(c, dLead);
        s.setColorAt(0.0, QColor(0x8d, 0xff, 0x8a, 220));
        s.setColorAt(0.22, QColor(0x8d, 0xff, 0x8a, 0));
        s.setColorAt(1.0, QColor(0x8d, 0xff, 0x8a, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(s);
        const QRectF oDisc(c.x() - 12.8, c.y() - 12.8, 25.6, 25.6);
        p.drawPie(oDisc, qRound(dLead * 16), 80 * 16);
        const qreal a = qDegreesToRadians(dLead);
        p.setPen(QPen(QColor(0xc8, 0xff, 0xc0), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, QPointF(c.x() + 12.8 * qCos(a), c.y() - 12.8 * qSin(a)));
        // blips
        auto blip = [&](qreal deg, qreal rad, qreal size, int alpha) {
            // The glow fades to fully transparent at its radius, so the circle that is filled has
            // no visible rim.
            const qreal b = qDegreesToRadians(deg);
            QRadialGradient bg(QPointF(c.x() + rad * qCos(b), c.y() - rad * qSin(b)), size);
            bg.setColorAt(0, QColor(0xe8, 0xff, 0xe0, alpha));
            bg.setColorAt(1, QColor(0x8d, 0xff, 0x8a, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawEllipse(QPointF(c.x() + rad * qCos(b), c.y() - rad * qSin(b)), size, size);
        };
        // The first blip lies within the sweep, which covers 40 to 120 degrees, and is the
        // brightest. The two outside it are fainter, as if the sweep had passed them earlier.
        blip(62, 8.0, 3.0, 255);
        blip(160, 10.5, 2.6, 220);
        blip(250, 6.0, 2.4, 170);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc8, 0xff, 0xc0));
        p.drawEllipse(c, 1.2, 1.2);
    });

    Icon("monitor.png", 32, [](QPainter& p) {
        // stand and foot
        p.setPen(QPen(QColor(0x2a, 0x30, 0x36), 0.7));
        p.setBrush(VGrad(23, 28, QColor(0x8c, 0x96, 0xa0), QColor(0x5a, 0x64, 0x6e)));
        QPolygonF oStand;
        // The stand's top at 23 lies below the bezel, which reaches down to 23.5 and is painted
        // later. The foot overlaps the stand's lower end in the same way.
        oStand << QPointF(13, 23) << QPointF(19, 23) << QPointF(20.5, 27.2) << QPointF(11.5, 27.2);
        p.drawPolygon(oStand);
        p.drawRoundedRect(QRectF(7.5, 27.0, 17.0, 2.8), 1.2, 1.2);
        // bezel and screen
        p.setBrush(VGrad(3, 24, QColor(0x55, 0x60, 0x6b), QColor(0x2a, 0x31, 0x38)));
        // Still outlined with the pen set for the stand; only the brush is new.
        p.drawRoundedRect(QRectF(1.5, 3.5, 29.0, 20.0), 2.0, 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(VGrad(5, 21, QColor(0x12, 0x30, 0x48), QColor(0x06, 0x16, 0x24)));
        p.drawRect(QRectF(3.5, 5.5, 25.0, 16.0));
        p.setPen(QPen(QColor(0x4a, 0x7a, 0x9a, 110), 0.45));
        // The limit is the screen's right edge and is itself left out, so the grid lines stand at
        // 8.5, 13.5, 18.5 and 23.5. The horizontal lines leave out the lower edge in the same way.
        for (qreal x = 8.5; x < 28.5; x += 5.0)
            p.drawLine(QPointF(x, 5.5), QPointF(x, 21.5));
        for (qreal y = 9.5; y < 21.5; y += 4.0)
            p.drawLine(QPointF(3.5, y), QPointF(28.5, y));
        QPolygonF oGraph;
        oGraph << QPointF(4.5, 17.5) << QPointF(8.5, 14.5) << QPointF(11.5, 16.5) << QPointF(15.0, 9.5)
               << QPointF(18.5, 12.5) << QPointF(21.5, 8.0) << QPointF(24.5, 11.5) << QPointF(27.5, 9.5);
        p.setPen(QPen(QColor(0x56, 0xff, 0x86), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(oGraph);
    });

    Icon("identification.png", 32, [](QPainter& p) {
        const QPointF c(16, 13.5);
        // light rays
        p.setPen(QPen(QColor(0xff, 0xc4, 0x1a), 1.7, Qt::SolidLine, Qt::RoundCap));
        for (qreal deg : {-5.0, 40.0, 90.0, 140.0, 185.0})
        {
            const qreal a = qDegreesToRadians(deg);
            p.drawLine(QPointF(c.x() + 8.3 * qCos(a), c.y() - 8.3 * qSin(a)),
                       QPointF(c.x() + 12.0 * qCos(a), c.y() - 12.0 * qSin(a)));
        }
        // legs
        p.setPen(QPen(QColor(0x8a, 0x92, 0x9a), 1.3, Qt::SolidLine, Qt::FlatCap));
        // The legs start at 24.0, below the flange that is painted over them later, and differ in
        // length as on a new LED.
        p.drawLine(QPointF(13.8, 24.0), QPointF(13.8, 31.5));
        p.drawLine(QPointF(18.2, 24.0), QPointF(18.2, 29.5));
        // dome
        QPainterPath oDome;
        oDome.moveTo(10.5, 23.0);
        oDome.lineTo(10.5, c.y());
        // The arc starts at 180 degrees, exactly where the line before it ends, and runs clockwise
        // over the top to (21.5, 13.5). Its box is centred on c, so moving c.y() moves the sides
        // and the dome together.
        oDome.arcTo(QRectF(10.5, c.y() - 5.5, 11.0, 11.0), 180, -180);
        oDome.lineTo(21.5, 23.0);
        oDome.closeSubpath();
        QRadialGradient g(QPointF(14.2, 11.0), 10.0);
        g.setColorAt(0, QColor(0xe4, 0xff, 0xd8));
        g.setColorAt(0.25, QColor(0x6c, 0xf0, 0x5c));
        g.setColorAt(0.7, QColor(0x1c, 0xae, 0x22));
        g.setColorAt(1, QColor(0x0a, 0x6a, 0x10));
        p.setPen(QPen(QColor(0x0a, 0x55, 0x0e), 0.7));
        p.setBrush(g);
        p.drawPath(oDome);
        // flange
        p.setBrush(VGrad(22, 25, QColor(0x3a, 0xb8, 0x3a), QColor(0x0f, 0x70, 0x15)));
        p.drawRoundedRect(QRectF(9.3, 22.2, 13.4, 2.6), 0.8, 0.8);
    });

    Icon("delete_enabled.png", 32, [](QPainter& p) { DrawTrash(p, true); });
    Icon("delete_disabled.png", 32, [](QPainter& p) { DrawTrash(p, false); });

    Icon("document.png", 32, [](QPainter& p) {
        QPainterPath oPage;
        oPage.moveTo(6.5, 2.5);
        oPage.lineTo(19.5, 2.5);
        oPage.lineTo(26.0, 9.0);
        oPage.lineTo(26.0, 29.5);
        oPage.lineTo(6.5, 29.5);
        oPage.closeSubpath();
        p.setPen(QPen(QColor(0x6a, 0x75, 0x80), 0.9, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(VGrad(2, 30, QColor(0xff, 0xff, 0xff), QColor(0xe4, 0xe9, 0xee)));
        p.drawPath(oPage);
        QPolygonF oFold;
        // This triangle fills the corner that the page's outline cuts off between (19.5, 2.5) and
        // (26.0, 9.0) on the inner side, as paper folded over. Its points must match the cut.
        oFold << QPointF(19.5, 2.5) << QPointF(19.5, 9.0) << QPointF(26.0, 9.0);
        p.setBrush(QColor(0xc9, 0xd1, 0xd9));
        p.drawPolygon(oFold);
        p.setPen(QPen(kBrand, 2.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(9.5, 8.0), QPointF(17.0, 8.0));
        p.setPen(QPen(QColor(0x93, 0x9f, 0xab), 1.2, Qt::SolidLine, Qt::FlatCap));
        for (qreal y : {13.0, 16.5, 20.0, 23.5})
            p.drawLine(QPointF(9.5, y), QPointF(23.0, y));
        p.drawLine(QPointF(9.5, 27.0), QPointF(17.5, 27.0));
    });

    Icon("travix6.png", 32, [](QPainter& p) {
        p.setPen(QPen(QColor(0x0c, 0x10, 0x14), 0.7));
        p.setBrush(VGrad(1, 31, QColor(0x34, 0x44, 0x4e), QColor(0x10, 0x16, 0x1b)));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        p.setPen(QPen(QColor(0x6a, 0x8a, 0x9c, 90), 0.5));
        for (qreal x = 7; x < 30; x += 6)
            p.drawLine(QPointF(x, 4), QPointF(x, 28));
        for (qreal y = 7; y < 30; y += 6)
            p.drawLine(QPointF(4, y), QPointF(28, y));
        QPainterPath oSine;
        for (int i = 0; i <= 48; ++i)
        {
            // 49 points make 48 short lines, 24 for each of the two periods, from x = 3.5 to about
            // 28.5. The sine is subtracted because y grows downwards, so the curve rises first and
            // stays between 6 and 18, above the pulse at 19 to 25.
            const qreal x = 3.5 + i * 0.52;
            const qreal y = 12.0 - 6.0 * qSin(i / 48.0 * 4.0 * M_PI);
            if (i == 0)
                oSine.moveTo(x, y);
            else
                oSine.lineTo(x, y);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xff, 0xd4, 0x3b), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(oSine);
        QPolygonF oPulse;
        oPulse << QPointF(3.5, 25) << QPointF(8, 25) << QPointF(8, 19) << QPointF(14, 19) << QPointF(14, 25)
               << QPointF(20, 25) << QPointF(20, 19) << QPointF(26, 19) << QPointF(26, 25) << QPointF(28.5, 25);
        p.setPen(QPen(kAccent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(oPulse);
    });

    // Support page links, shown at 45 px
    Icon("support_knowledge.png", 48, [](QPainter& p) {
        // book covers
        QPolygonF oCover;
        oCover << QPointF(1.0, 18.0) << QPointF(16.0, 20.3) << QPointF(31.0, 18.0) << QPointF(31.0, 28.8)
               << QPointF(16.0, 31.0) << QPointF(1.0, 28.8);
        p.setPen(QPen(kBrandDark, 0.7, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(VGrad(18, 31, kBrand, kBrandDark));
        p.drawPolygon(oCover);
        // pages
        QPolygonF oLeft, oRight;
        // The pages mirror each other about x = 16 and leave 0.8 between them as the fold. They
        // are smaller than the cover painted before, which stays visible as a rim at the sides and
        // below.
        oLeft << QPointF(2.5, 16.5) << QPointF(15.6, 19.0) << QPointF(15.6, 29.3) << QPointF(2.5, 27.0);
        oRight << QPointF(16.4, 19.0) << QPointF(29.5, 16.5) << QPointF(29.5, 27.0) << QPointF(16.4, 29.3);
        p.setPen(QPen(QColor(0x8a, 0x94, 0x9e), 0.5));
        p.setBrush(QColor(0xfb, 0xfb, 0xf7));
        p.drawPolygon(oLeft);
        p.drawPolygon(oRight);
        p.setPen(QPen(QColor(0xa8, 0xb2, 0xbc), 0.7));
        for (int i = 0; i < 3; ++i)
        {
            // The lines drop by 1.8 over 9.3 units towards the fold, nearly the slant of the
            // pages' upper edges, so the text seems to lie on the paper.
            const qreal dy = 20.5 + i * 2.4;
            p.drawLine(QPointF(4.5, dy - 1.5), QPointF(13.8, dy + 0.3));
            p.drawLine(QPointF(18.2, dy + 0.3), QPointF(27.5, dy - 1.5));
        }
        // light bulb above the book
        const QPointF c(16.0, 8.0);
        p.setPen(QPen(QColor(0xff, 0xb3, 0x00), 1.1, Qt::SolidLine, Qt::RoundCap));
        for (qreal deg : {0.0, 35.0, 145.0, 180.0})
        {
            // No ray points straight up: it would end at 8.0 - 9.2 = -1.2, outside the picture.
            const qreal a = qDegreesToRadians(deg);
            p.drawLine(QPointF(c.x() + 6.8 * qCos(a), c.y() - 6.8 * qSin(a)),
                       QPointF(c.x() + 9.2 * qCos(a), c.y() - 9.2 * qSin(a)));
        }
        QRadialGradient g(QPointF(14.6, 6.4), 6.5);
        g.setColorAt(0, QColor(0xff, 0xfd, 0xe0));
        g.setColorAt(0.5, QColor(0xff, 0xe0, 0x5a));
        g.setColorAt(1, QColor(0xf0, 0xa8, 0x00));
        p.setPen(QPen(QColor(0xb0, 0x78, 0x00), 0.6));
        p.setBrush(g);
        QPainterPath oBulb;
        // The arc runs clockwise over the top from 235 to -55 degrees, and arcTo adds the short
        // straight line from the neck to its start. The open 70 degrees at the bottom are the
        // neck, whose lower edge the socket covers afterwards.
        oBulb.moveTo(13.8, 12.6);
        oBulb.arcTo(QRectF(11.0, 2.8, 10.0, 10.0), 235, -290);
        oBulb.lineTo(18.2, 14.0);
        oBulb.lineTo(13.8, 14.0);
        oBulb.closeSubpath();
        p.drawPath(oBulb);
        p.setPen(QPen(QColor(0x50, 0x58, 0x60), 0.5));
        p.setBrush(QColor(0xa7, 0xaf, 0xb7));
        p.drawRoundedRect(QRectF(13.6, 13.8, 4.8, 2.6), 0.6, 0.6);
    });

    Icon("support_downloads.png", 48, [](QPainter& p) {
        // tray
        QPainterPath oTray;
        // The outline stays open at the top and is drawn without a brush, so only the tray's walls
        // and floor appear and the arrow can reach into it. Its tip ends at 25, above the floor at
        // 29.5.
        oTray.moveTo(3.0, 18.5);
        oTray.lineTo(3.0, 28.0);
        oTray.quadTo(3.0, 29.5, 4.5, 29.5);
        oTray.lineTo(27.5, 29.5);
        oTray.quadTo(29.0, 29.5, 29.0, 28.0);
        oTray.lineTo(29.0, 18.5);
        p.setPen(QPen(QColor(0x37, 0x47, 0x4f), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(oTray);
        DrawBlockArrow(p, QPointF(16.0, 2.0), QPointF(16.0, 25.0), 7.0, 16.0, 10.0,
                       QColor(0x7f, 0xe0, 0x8a), QColor(0x1d, 0x8a, 0x2c));
    });

    // Window icon of the program
    Icon("korvanex_control.png", 64, [](QPainter& p) { DrawKMark(p, QRectF(0, 0, 32, 32)); });
}

void MakeLogos()
{
    // Maker's logo for the About page: mark, word mark and a line below.
    Render("images/logo.png", 240, 72, 240.0, [](QPainter& p) {
        // One unit is one pixel in this logo. DrawKMark stretches its 32 units to the 60 of this
        // box and restores the painter, so the text below is placed in logo units again.
        DrawKMark(p, QRectF(2, 6, 60, 60));
        const QFont f = LogoFont(34, QFont::DemiBold, 2.0);
        // Start and greatest width add up to 236, the right end of the accent line; the lower
        // text, 73 + 163, has the same limit. Move all three together.
        DrawTextFit(p, f, "KORVANEX", 72, 42, 164, kBrandDark);
        p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(73, 50), QPointF(236, 50));
        const QFont t = LogoFont(11, QFont::Normal, 2.4);
        DrawTextFit(p, t, "MEASUREMENT SYSTEMS", 73, 64, 163, QColor(0x5a, 0x66, 0x72));
    });

    // The smaller form that stands below "Developed by".
    Render("images/developed_by.png", 150, 40, 150.0, [](QPainter& p) {
        DrawKMark(p, QRectF(1, 4, 32, 32));
        const QFont f = LogoFont(20, QFont::DemiBold, 1.0);
        // The limit is 39 + 108 = 147, again the right end of the line below.
        DrawTextFit(p, f, "KORVANEX", 39, 27, 108, kBrandDark);
        p.setPen(QPen(kAccent, 1.6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(40, 32), QPointF(147, 32));
    });

    // OEM partner's logo for the custom style.
    Render("customstyle/vexa_logo.png", 240, 72, 240.0, [](QPainter& p) {
        // the mark: a V of two slanted bars
        QPolygonF oLeft, oRight;
        // The bars overlap at the foot of the V, between x = 31 and 34 at a height of 58. The
        // right one is painted second and lies on top there.
        oLeft << QPointF(4, 10) << QPointF(18, 10) << QPointF(34, 58) << QPointF(24, 64);
        oRight << QPointF(48, 10) << QPointF(62, 10) << QPointF(40, 64) << QPointF(31, 58);
        p.setPen(Qt::NoPen);
        p.setBrush(VGrad(10, 64, kPartner.lighter(130), kPartner));
        p.drawPolygon(oLeft);
        p.setBrush(VGrad(10, 64, kPartnerAccent.lighter(115), kPartnerAccent.darker(120)));
        p.drawPolygon(oRight);
        QFont f("DejaVu Sans");
        f.setPixelSize(44);
        f.setWeight(QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -1.0);
        DrawTextFit(p, f, "vexa", 74, 48, 160, kPartner);
        const QFont t = LogoFont(11, QFont::Normal, 3.0);
        DrawTextFit(p, t, "ENGINEERING", 77, 64, 160, QColor(0x6a, 0x5c, 0x78));
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any font is used. It also removes Qt's own options from argc and argv, so
    // the check below counts only what is left: with "-platform offscreen" before the folder, argc
    // is still 2.
    QGuiApplication app(argc, argv);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 1;
    }
    // Decodes the argument in the system's local encoding, so folder names beyond ASCII work. It
    // has to be set before the two calls below, as Render reads it for each file.
    g_sOutDir = QString::fromLocal8Bit(argv[1]);
    MakeIcons();
    MakeLogos();
    // A single picture that could not be written is enough for exit code 1, though the others have
    // been saved by then. A build step can rely on this value.
    return g_lFailures == 0 ? 0 : 1;
}
