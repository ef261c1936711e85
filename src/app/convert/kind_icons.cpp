// Drawings of the converter's kind pictures: a page for plain files, a MIDI socket, a SysEx
// page, a floppy disk for XP-50 disk files, rack units and keyboards for the instruments.
#include "app/convert/kind_icons.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace orvex {

namespace {

// Paints the converter's small pictures at run time and supplies the matching names and tool tip
// texts. KindPicture takes a blank square from Canvas, opens a painter on it and lets Draw pick
// the drawing routine for the icon. The routines work in logical units on a square of side S,
// whatever the screen's pixel ratio, and set pens and brushes as they go, so later shapes cover
// earlier ones and inherit the last pen and brush set. KindImageName and KindDescription switch
// over the same icon values, so a new kind needs a case in each of the three.
constexpr int S = kKindIconSize;
const QColor kInk(40, 40, 44);

// The pixmap holds S * dpr device pixels a side, cut to a whole number: 48 at a ratio of 1.5.
// Setting the ratio on the pixmap makes a painter on it count in logical units, so the drawings
// keep their 0 to 32 coordinates. The fill is needed because a new QPixmap starts with undefined
// contents. Without an application object the ratio is 1.
QPixmap Canvas() {
    const qreal dpr = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(static_cast<int>(S * dpr), static_cast<int>(S * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

// The size is cut to whole pixels, so 8.5 and 8 give the same font. The style hint steers Qt to
// another sans-serif face where no family called "Sans" exists.
QFont TinyFont(qreal pixels, bool bold = true) {
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(static_cast<int>(pixels));
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// A sheet of paper with its top right corner folded over.
void Page(QPainter& p, const QColor& paper, const QColor& band = QColor()) {
    // The half-unit edges let a pen one unit wide cover exactly one pixel row at a ratio of 1,
    // which keeps straight outlines sharp.
    const qreal l = 5.5, t = 1.5, r = 26.5, b = 30.5, fold = 7;
    QPolygonF sheet;
    // Five corners: the top right one is cut from (19.5, 1.5) to (26.5, 8.5), leaving room for the
    // fold.
    sheet << QPointF(l, t) << QPointF(r - fold, t) << QPointF(r, t + fold) << QPointF(r, b)
          << QPointF(l, b);
    p.setPen(QPen(kInk, 1));
    p.setBrush(paper);
    p.drawPolygon(sheet);
    // A default-made QColor is invalid, so a caller that passes no band gets a plain sheet. The
    // band is inset by half a unit, running from x 6 to 26 and y 24.5 to 30, so it does not paint
    // over the outline.
    if (band.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRect(QRectF(l + 0.5, b - 6, r - l - 1, 5.5));
    }
    // The fold is a triangle below the cut edge, drawn last and in a darker shade of the paper so
    // that it seems to lie on the sheet.
    QPolygonF corner;
    corner << QPointF(r - fold, t) << QPointF(r - fold, t + fold) << QPointF(r, t + fold);
    p.setPen(QPen(kInk, 1));
    p.setBrush(paper.darker(125));
    p.drawPolygon(corner);
}

void DrawAny(QPainter& p) {
    Page(p, QColor(250, 250, 246));
    p.setPen(QPen(QColor(150, 150, 150), 1.5));
    for (int i = 0; i < 5; ++i) {
        const qreal y = 12 + i * 3.6;
        // The fifth line stops at x 16 instead of 23, like the short last line of a paragraph.
        p.drawLine(QPointF(9, y), QPointF(i == 4 ? 16 : 23, y));
    }
}

// The five-pin socket every MIDI cable plugs into.
void DrawMidi(QPainter& p) {
    Page(p, QColor(246, 250, 255), QColor(60, 120, 200));
    const QPointF c(16, 15.5);
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(QColor(70, 70, 76));
    p.drawEllipse(c, 7.5, 7.5);
    p.setBrush(QColor(235, 235, 235));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, 5.8, 5.8);
    p.setBrush(kInk);
    for (int i = 0; i < 5; ++i) {
        // Because y grows downwards, angles from pi to 2 pi run through the upper half: i = 0
        // lands at (12.2, 15.5), i = 2 at (16, 11.7) and i = 4 at (19.8, 15.5).
        const double a = std::numbers::pi * (1.0 + i / 4.0); // from left, over the top, to right
        p.drawEllipse(QPointF(c.x() + 3.8 * std::cos(a), c.y() + 3.8 * std::sin(a)), 1.0, 1.0);
    }
    p.drawRect(QRectF(c.x() - 1.2, c.y() + 4.3, 2.4, 1.6)); // the key notch
}

// A page of system-exclusive bytes, F0 at the start and F7 at the end.
void DrawSysEx(QPainter& p) {
    Page(p, QColor(255, 252, 240), QColor(200, 130, 40));
    p.setPen(kInk);
    p.setFont(TinyFont(8));
    p.drawText(QRectF(7.5, 9, 14, 8), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("F0"));
    p.setPen(QPen(QColor(150, 150, 150), 1.2));
    p.drawLine(QPointF(9, 18.5), QPointF(23, 18.5));
    // Text takes its colour from the pen, so ink has to be set again after the grey line.
    p.setPen(kInk);
    p.drawText(QRectF(9.5, 19, 14, 6), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("F7"));
}

// A 3.5" disk, as the XP-50 sequencer writes its files.
void DrawSvd(QPainter& p) {
    const QRectF body(3.5, 3.5, 25, 25);
    // The outline runs clockwise from the top left. The top right corner is cut straight by 3
    // units, while the other three are rounded by curves whose control point is the square corner
    // itself.
    QPainterPath outline;
    outline.moveTo(body.left() + 2, body.top());
    outline.lineTo(body.right() - 3, body.top());
    outline.lineTo(body.right(), body.top() + 3);
    outline.lineTo(body.right(), body.bottom() - 2);
    outline.quadTo(body.right(), body.bottom(), body.right() - 2, body.bottom());
    outline.lineTo(body.left() + 2, body.bottom());
    outline.quadTo(body.left(), body.bottom(), body.left(), body.bottom() - 2);
    outline.lineTo(body.left(), body.top() + 2);
    outline.quadTo(body.left(), body.top(), body.left() + 2, body.top());
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(45, 75, 140));
    p.drawPath(outline);
    // The metal shutter with its window.
    p.setBrush(QColor(200, 204, 210));
    p.drawRect(QRectF(9.5, 3.5, 13, 9));
    // The window has the body's blue, so it looks like a hole in the shutter.
    p.setBrush(QColor(45, 75, 140));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(17, 5, 3, 6));
    // The paper label.
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(250, 250, 246));
    p.drawRect(QRectF(7, 15.5, 18, 11));
    p.setPen(QColor(45, 75, 140));
    p.setFont(TinyFont(8));
    p.drawText(QRectF(7, 15.5, 18, 11), Qt::AlignCenter, QStringLiteral("SVD"));
}

// A rack module seen from the front: ears, a display and a row of knobs, the name below.
void DrawRack(QPainter& p, const QColor& face, const QColor& display, const QString& name) {
    p.setPen(QPen(kInk, 1));
    // The darker plate spans the full width and the face then covers x 3.5 to 28.5, which leaves 3
    // units showing as an ear on either side.
    p.setBrush(face.darker(115));
    p.drawRect(QRectF(0.5, 6.5, 31, 13)); // the ears
    p.setBrush(face);
    p.drawRect(QRectF(3.5, 6.5, 25, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(2, 9), 0.8, 0.8);
    p.drawEllipse(QPointF(30, 9), 0.8, 0.8);
    p.setPen(QPen(kInk, 0.6));
    p.setBrush(display);
    p.drawRect(QRectF(5.5, 8.5, 9, 4.5));
    p.setBrush(QColor(210, 210, 214));
    for (int i = 0; i < 4; ++i) {
        // Knob centres run from 17.8 to 26.5, so with a radius of 1.2 the last one ends at 27.7,
        // still inside the face.
        p.drawEllipse(QPointF(17.8 + i * 2.9, 10.7), 1.2, 1.2);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 196));
    for (int i = 0; i < 6; ++i) {
        p.drawRect(QRectF(5.5 + i * 3.7, 15.2, 2.4, 2));
    }
    p.setPen(kInk);
    p.setFont(TinyFont(8.5));
    p.drawText(QRectF(0, 20.5, S, 10), Qt::AlignCenter, name);
}

// A keyboard workstation: a panel with a display above a row of keys, the name above.
void DrawKeyboard(QPainter& p, int whiteKeys, const QString& name) {
    p.setPen(kInk);
    p.setFont(TinyFont(8.5));
    p.drawText(QRectF(0, 0, S, 10), Qt::AlignCenter, name);
    const QRectF body(0.5, 11.5, 31, 19);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(58, 58, 64));
    p.drawRect(body);
    p.setPen(QPen(kInk, 0.6));
    p.setBrush(QColor(120, 200, 120));
    p.drawRect(QRectF(12.5, 13, 7, 3));
    const qreal keysTop = 18, keysBottom = 30;
    // The keys share 30 units, from x 1 to 31: ten keys are 3 wide, twelve are 2.5. The count must
    // be above zero, and 30.0 keeps the division from dropping the fraction.
    const qreal w = 30.0 / whiteKeys;
    p.setBrush(QColor(252, 252, 250));
    for (int i = 0; i < whiteKeys; ++i) {
        p.drawRect(QRectF(1 + i * w, keysTop, w, keysBottom - keysTop));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Black keys come after the white ones so that they lie on top. The loop stops one short
    // because a black key sits on the border between two white ones, and the last white key has no
    // right neighbour.
    for (int i = 0; i < whiteKeys - 1; ++i) {
        // The leftmost key counts as C, so degree 2 is E and 6 is B. With twelve white keys, i =
        // 2, 6 and 9 are skipped and eight black keys remain.
        const int degree = i % 7; // no black key after E and B
        if (degree == 2 || degree == 6) {
            continue;
        }
        // Centred on the border: with keys 3 wide, i = 0 gives x from 3.1 to 4.9 around the border
        // at 4.
        p.drawRect(
            QRectF(1 + (i + 1) * w - w * 0.3, keysTop, w * 0.6, (keysBottom - keysTop) * 0.6));
    }
}

// KindIcon::None paints nothing, which leaves the canvas transparent. The model counts only for
// KindIcon::Model, where any number other than 1 to 3, including KindPicture's default 0, draws
// the 2080 rack.
void Draw(QPainter& p, KindIcon icon, int model) {
    switch (icon) {
    case KindIcon::None:
        break;
    case KindIcon::Any:
        DrawAny(p);
        break;
    case KindIcon::Midi:
        DrawMidi(p);
        break;
    case KindIcon::SysEx:
        DrawSysEx(p);
        break;
    case KindIcon::Svd:
        DrawSvd(p);
        break;
    case KindIcon::R46:
        DrawRack(p, QColor(150, 140, 120), QColor(140, 220, 140), QStringLiteral("46h"));
        break;
    case KindIcon::Model:
        switch (model) {
        case 1:
            DrawRack(p, QColor(78, 80, 88), QColor(255, 170, 60), QStringLiteral("1080"));
            break;
        case 2:
            DrawKeyboard(p, 10, QStringLiteral("XP50"));
            break;
        case 3:
            DrawKeyboard(p, 12, QStringLiteral("XP80"));
            break;
        default:
            DrawRack(p, QColor(52, 54, 62), QColor(90, 200, 255), QStringLiteral("2080"));
            break;
        }
        break;
    }
}

} // namespace

QPixmap KindPicture(KindIcon icon, int model) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Draw(p, icon, model);
    return pm;
}

// The model number goes into the name as it is, without the range check KindDescription makes, so
// a model of 0 would give "imgR6A_0".
QString KindImageName(const IconChoice& choice) {
    switch (choice.icon) {
    case KindIcon::None:
        return {};
    case KindIcon::Any:
        return QStringLiteral("imgAny");
    case KindIcon::Midi:
        return QStringLiteral("imgMidi");
    case KindIcon::SysEx:
        return QStringLiteral("imgSysEx");
    case KindIcon::Model:
        return QStringLiteral("imgR6A_%1").arg(choice.model);
    case KindIcon::Svd:
        return QStringLiteral("imgSVD");
    case KindIcon::R46:
        return QStringLiteral("imgR46");
    }
    return {};
}

QString KindDescription(const IconChoice& choice) {
    switch (choice.icon) {
    case KindIcon::None:
        return {};
    case KindIcon::Any:
        return QStringLiteral("Any file");
    case KindIcon::Midi:
        return QStringLiteral("Standard MIDI File");
    case KindIcon::SysEx:
        return QStringLiteral("SysEx file");
    case KindIcon::Model: {
        static const char* const names[] = {"JV-1080", "XP-50", "XP-80", "JV-2080"};
        // Numbers outside 1 to 4 count as 4, in step with the fallback picture in Draw: 2 reads
        // names[1], "XP-50", and 0 reads names[3], "JV-2080".
        const int m = choice.model >= 1 && choice.model <= 4 ? choice.model : 4;
        return QString::fromLatin1(names[m - 1]) + QStringLiteral(" SysEx file");
    }
    case KindIcon::Svd:
        return QStringLiteral("XP-50 sequencer disk file");
    case KindIcon::R46:
        return QStringLiteral("SysEx file of the older model-46h instruments");
    }
    return {};
}

QPixmap ActionPicture() {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF arrow;
    // The seven points mirror each other about y 16, the middle of the canvas, with the tip at
    // (28, 16).
    arrow << QPointF(4, 12) << QPointF(17, 12) << QPointF(17, 6) << QPointF(28, 16)
          << QPointF(17, 26) << QPointF(17, 20) << QPointF(4, 20);
    p.setPen(QPen(QColor(30, 60, 110), 1.2));
    p.setBrush(QColor(70, 130, 210));
    p.drawPolygon(arrow);
    return pm;
}

// Does the same set-up as Canvas for a square of 12 units, since Canvas is fixed to S; at a ratio
// of 2 that is 24 device pixels.
QPixmap DropDownPicture() {
    const qreal dpr = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(static_cast<int>(12 * dpr), static_cast<int>(12 * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF triangle;
    triangle << QPointF(1.5, 3.5) << QPointF(10.5, 3.5) << QPointF(6, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(triangle);
    return pm;
}

} // namespace orvex
