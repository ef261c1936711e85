// Drawing of the envelope, velocity curve and structure pictures.
#include "app/editors/guide_pictures.h"

#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace orvex {

namespace {

// The model's envelope units: 4 per time step across (four stages of at most 127), 4 per level.
constexpr double kEnvWidth = 4.0 * 127.0 * 4.0;
// Together with the width of 2032 units this spans the whole drawing: paintEvent divides by both,
// so x 2032 lands on the right edge and y 508 on the bottom edge of the plot.
constexpr double kEnvHeight = 4.0 * 127.0;

} // namespace

EnvelopeView::EnvelopeView(QWidget* parent) : QWidget(parent) {
    setObjectName("picEnvelope");
    setMinimumSize(240, 100);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // rectangle itself, including when no envelope is selected.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EnvelopeView::SetEnvelope(EnvelopeKind kind, int tone, const EnvelopeShape& shape) {
    // The tone number becomes plain text here, so storing, repainting and announcing happen in one
    // overload only.
    SetEnvelope(kind, QStringLiteral("tone %1").arg(tone), shape);
}

void EnvelopeView::SetEnvelope(EnvelopeKind kind, const QString& member,
                               const EnvelopeShape& shape) {
    kind_ = kind;
    member_ = member;
    shape_ = shape;
    update();
    // Sent only after all three fields are set, because a screen reader may ask for the texts at
    // once. Title() is built from the kind and member, and the description adds the stages from
    // the shape.
    AccessibleChanged(this, QAccessible::NameChanged);
    AccessibleChanged(this, QAccessible::DescriptionChanged);
}

QString EnvelopeView::Title() const {
    switch (kind_) {
    case EnvelopeKind::Pitch:
        return tr("Pitch envelope of %1").arg(member_);
    case EnvelopeKind::Tvf:
        return tr("TVF envelope of %1").arg(member_);
    case EnvelopeKind::Tva:
        return tr("TVA envelope of %1").arg(member_);
    case EnvelopeKind::None:
        // With no kind selected the member's name is left out and the general title below is used.
        break;
    }
    return tr("Envelope");
}

QString EnvelopeView::Stages() const {
    if (kind_ == EnvelopeKind::None) {
        return tr("no envelope selected");
    }
    // Back from the drawing's units: 4 per time step, 4 per level step downward.
    QStringList parts;
    // Model y grows downward from level 127 at y 0, so levels are read back by subtraction: zeroY
    // 508 gives level 0, zeroY 256 gives 127 - 64 = 63.
    const int zeroLevel = 127 - shape_.zeroY / 4;
    for (int i = 1; i <= 4; ++i) {
        // The points hold running positions, so a stage's time is the distance from the point
        // before it. With x[0] = 0, x[1] = 48 and x[2] = 248 the text reads T1 12 and T2 50.
        parts << QStringLiteral("T%1 %2").arg(i).arg((shape_.x[i] - shape_.x[i - 1]) / 4);
        // A TVA envelope therefore lists seven values, without an L4, where the other kinds list
        // eight.
        const bool fixedEnd = kind_ == EnvelopeKind::Tva && i == 4; // ends at level 0
        if (!fixedEnd) {
            const int level = 127 - shape_.y[i] / 4;
            // The pitch envelope's levels go both ways from its zero line.
            const QString text = kind_ == EnvelopeKind::Pitch
                                     ? QStringLiteral("%1%2")
                                           .arg(level > zeroLevel ? QStringLiteral("+") : QString())
                                           .arg(level - zeroLevel)
                                     : QString::number(level);
            parts << QStringLiteral("L%1 %2").arg(i).arg(text);
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString EnvelopeView::AccessibleText(QAccessible::Text which) const {
    if (which == QAccessible::Name) {
        return Title();
    }
    if (which == QAccessible::Description) {
        return Title() + QStringLiteral(": ") + Stages();
    }
    return {};
}

// Five points bound the four stages, so stage i runs from point i - 1 to point i. The zero line
// and the release marker span the full width and height whatever the shape is. Any other index
// gives a null line.
QLineF EnvelopeView::Line(int i) const {
    if (i == 0) {
        return {0, double(shape_.zeroY), kEnvWidth, double(shape_.zeroY)};
    }
    if (i >= 1 && i <= 4) {
        return {double(shape_.x[i - 1]), double(shape_.y[i - 1]), double(shape_.x[i]),
                double(shape_.y[i])};
    }
    if (i == 5) {
        return {double(shape_.releaseX), 0, double(shape_.releaseX), kEnvHeight};
    }
    return {};
}

void EnvelopeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 16 pixels at the top are the title's strip. The 6 on the other sides leave room for the
    // end dots and thick strokes of points that lie right on the border.
    const QRectF area = QRectF(rect()).adjusted(6, 16, -6, -6);
    p.fillRect(rect(), QColor(24, 30, 38));
    // Faint grid: a line every quarter of the time and level range.
    p.setPen(QPen(QColor(60, 70, 84), 1));
    for (int k = 1; k < 4; ++k) {
        const double x = area.left() + area.width() * k / 4.0;
        const double y = area.top() + area.height() * k / 4.0;
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    // Indexed by the number behind EnvelopeKind, so the entries must keep the order of its values.
    // A kind added there needs an entry here, or the read below runs past the table.
    static const char* const titles[] = {"", "Pitch envelope", "TVF envelope", "TVA envelope"};
    p.setPen(QColor(170, 185, 200));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    p.setFont(f);
    p.drawText(QRectF(8, 1, width() - 16, 15), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(titles[static_cast<int>(kind_)]) +
                   (kind_ == EnvelopeKind::None ? QString() : QStringLiteral(" - ") + member_));
    // The background, grid and title are already drawn, so an empty view still looks like a plot.
    // Nothing from shape_ is used in that case.
    if (kind_ == EnvelopeKind::None) {
        return;
    }
    // Scales model units to pixels without clamping. No flip is needed, as both systems count y
    // downward. In a widget of 240 by 100 the plot is 228 by 78, so the point (1016, 254) lands at
    // 6 + 114 = 120 across and 16 + 39 = 55 down.
    auto map = [&](QPointF v) {
        return QPointF(area.left() + v.x() * area.width() / kEnvWidth,
                       area.top() + v.y() * area.height() / kEnvHeight);
    };
    // lnEnv(0): the zero line.
    const QLineF zero = Line(0);
    p.setPen(QPen(QColor(110, 125, 140), 1, Qt::DashLine));
    p.drawLine(map(zero.p1()), map(zero.p2()));
    // The area under the stages, then the stages themselves.
    QPainterPath fill;
    // The outline starts on the zero line, follows all five points and drops back to the zero line
    // below or above the last one. A pitch envelope is thus shaded between curve and zero line on
    // both sides, not down to the bottom of the plot.
    fill.moveTo(map(QPointF(0, shape_.zeroY)));
    for (int i = 0; i <= 4; ++i) {
        fill.lineTo(map(QPointF(shape_.x[i], shape_.y[i])));
    }
    fill.lineTo(map(QPointF(shape_.x[4], shape_.zeroY)));
    fill.closeSubpath();
    p.fillPath(fill, QColor(80, 200, 140, 50));
    p.setPen(QPen(QColor(100, 230, 160), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Starts at 1 because Line(0) is the zero line, which has been drawn with its own pen.
    for (int i = 1; i <= 4; ++i) {
        const QLineF l = Line(i);
        p.drawLine(map(l.p1()), map(l.p2()));
    }
    // lnEnv(5): where the release stage begins.
    const QLineF release = Line(5);
    p.setPen(QPen(QColor(240, 180, 80), 1.5, Qt::DotLine));
    p.drawLine(map(release.p1()), map(release.p2()));
    p.setPen(QColor(240, 180, 80));
    // The offset is added after mapping, so the word keeps the same pixel distance from the marker
    // at any widget size.
    p.drawText(map(release.p1()) + QPointF(3, 10), QStringLiteral("release"));
    p.setBrush(QColor(100, 230, 160));
    p.setPen(Qt::NoPen);
    // Dots mark where each stage ends. The starting point x[0], y[0] gets none.
    for (int i = 1; i <= 4; ++i) {
        p.drawEllipse(map(QPointF(shape_.x[i], shape_.y[i])), 2.5, 2.5);
    }
}

// The index counts from 0 in the object name and in the clicked signal, but from 1 in what the
// user reads: curve 0 is "lblCurve0" with the tooltip "Curve 1".
CurveLabel::CurveLabel(int curve, QWidget* parent) : QLabel(parent), curve_(curve) {
    setObjectName(QStringLiteral("lblCurve%1").arg(curve));
    setMinimumSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Curve %1").arg(curve + 1));
}

// Expects x within 0..1. Each formula then starts at 0 and ends at 1, which keeps the drawn curve
// inside its plot. At x = 0.5 curves 0 to 6 give 0.5, 0.25, about 0.71, 0.5, 0.125, 0.875 and 0.5.
double CurveLabel::Level(int curve, double x) {
    switch (curve) {
    case 0:
        return x;
    case 1:
        return x * x;
    case 2:
        return std::sqrt(x);
    case 3:
        return x * x * (3 - 2 * x); // soft at both ends
    case 4:
        return x * x * x;
    case 5:
        return 1 - std::pow(1 - x, 3);
    default:
        // Also taken by any index outside 0..5. The factor 4 makes the ends fit: 4 * 0.5³ = 0.5,
        // so the result runs from 0 to 1, while x = 0.25 already gives 0.4375.
        return 0.5 + 4 * std::pow(x - 0.5, 3); // steep at both ends, flat in the middle
    }
}

void CurveLabel::SetHighlighted(bool on) {
    // VelocityCurves::Highlight calls this on all seven labels. The test keeps those whose state
    // stays the same silent, so a move from one curve to another announces just the two involved.
    if (on != highlighted_) {
        highlighted_ = on;
        QAccessible::State changed;
        // This names the state bit that changed, not its new value. The new value is read through
        // AccessibleState(), which is why highlighted_ is assigned first.
        changed.checked = true;
        if (QAccessible::isActive()) {
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    update();
}

QString CurveLabel::AccessibleText(QAccessible::Text which) const {
    if (which == QAccessible::Name) {
        return tr("Velocity curve %1").arg(curve_ + 1);
    }
    if (which == QAccessible::Description) {
        return tr("Chooses this curve for the selected velocity curve parameter");
    }
    return {};
}

// The highlight is reported as a checked state, matching the radio button role.
QAccessible::State CurveLabel::AccessibleState() const {
    QAccessible::State s;
    s.checkable = true;
    s.checked = highlighted_;
    return s;
}

QStringList CurveLabel::AccessibleActions() const {
    return {QAccessibleActionInterface::pressAction()};
}

// The action's name can be ignored because press is the only one offered. It takes the same route
// as a mouse click, and like a click it does not move the highlight: that changes only through
// SetHighlighted.
void CurveLabel::DoAccessibleAction(const QString&) {
    emit clicked(curve_);
}

void CurveLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so that the 2 pixel border of a highlighted label, which lies half
    // outside its rectangle, is not cut off.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(highlighted_ ? QColor(240, 180, 80) : QColor(70, 80, 95), highlighted_ ? 2 : 1));
    p.setBrush(highlighted_ ? QColor(44, 52, 62) : QColor(30, 36, 44));
    p.drawRoundedRect(r, 4, 4);
    // The larger bottom margin keeps the curve clear of the number printed below it.
    const QRectF plot = r.adjusted(5, 5, -5, -12);
    QPainterPath path;
    // 33 samples make 32 straight pieces, enough to look smooth at this size. Level grows upward
    // while pixels grow downward, so it is subtracted from the bottom.
    for (int k = 0; k <= 32; ++k) {
        const double x = k / 32.0;
        const QPointF pt(plot.left() + x * plot.width(),
                         plot.bottom() - Level(curve_, x) * plot.height());
        // The first sample must move rather than draw, since an empty path starts at (0, 0) and
        // would gain a line from the widget's corner.
        k == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    // drawPath also fills with the current brush, so the one set for the tile is removed to leave
    // only the stroke.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(highlighted_ ? QColor(255, 210, 120) : QColor(100, 230, 160), 1.6));
    p.drawPath(path);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    p.setFont(f);
    p.setPen(QColor(170, 185, 200));
    p.drawText(QRectF(r.left(), r.bottom() - 12, r.width(), 11), Qt::AlignCenter,
               QString::number(curve_ + 1));
}

// Only the left button chooses a curve. Every press is still handed on to QLabel afterwards.
void CurveLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked(curve_);
    }
    QLabel::mousePressEvent(event);
}

VelocityCurves::VelocityCurves(QWidget* parent) : QWidget(parent) {
    setObjectName("picCurves");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    for (int c = 0; c < 7; ++c) {
        // Each label has this widget as its parent, so Qt deletes it and the array holds plain
        // non-owning pointers. Label() does no range check and expects 0..6.
        labels_[static_cast<std::size_t>(c)] = new CurveLabel(c, this);
        row->addWidget(labels_[static_cast<std::size_t>(c)]);
        // Signal is joined to signal, so the label's own index passes through unchanged. A click
        // does not highlight anything here; the receiver has to call Highlight.
        connect(labels_[static_cast<std::size_t>(c)], &CurveLabel::clicked, this,
                &VelocityCurves::curveClicked);
    }
}

QString VelocityCurves::AccessibleText(QAccessible::Text which) const {
    return which == QAccessible::Name ? tr("Velocity curves") : QString();
}

// At most one label ends up highlighted. A value outside 0..6, such as the initial -1, matches
// none and clears them all, and Highlighted() returns it as given.
void VelocityCurves::Highlight(int curve) {
    highlighted_ = curve;
    for (int c = 0; c < 7; ++c) {
        labels_[static_cast<std::size_t>(c)]->SetHighlighted(c == curve);
    }
}

namespace {

// One block chain of a structure: which stages the upper and lower tone pass before the
// junction, the junction, what follows it, and whether the upper tone also goes out directly.
enum class Junction { None, Mix, Booster, Ring };
// The strings are walked letter by letter up to their end, and after and direct are tested by
// their first character, so an unused one must be "" and never null. The last letter of upper is
// also the point where the direct path branches off. Both Wiring() and paintEvent read this table,
// so a changed row alters the spoken text and the picture together.
struct StructureWiring {
    const char* upper; // stages before the junction: W wave, F filter, A amplifier
    const char* lower;
    Junction junction;
    const char* after;  // stages after the junction
    const char* direct; // stages of the upper tone's direct path beside the junction, "" none
};

// Our own drawings of the ten structure types.
constexpr StructureWiring kStructures[10] = {
    {"WFA", "WFA", Junction::None, "", ""},  {"W", "W", Junction::Mix, "FA", ""},
    {"W", "W", Junction::Booster, "FA", ""}, {"WF", "WF", Junction::Booster, "A", ""},
    {"W", "W", Junction::Ring, "FA", ""},    {"WF", "WF", Junction::Ring, "A", ""},
    {"WF", "W", Junction::Ring, "FA", ""},   {"WFA", "WFA", Junction::Ring, "", ""},
    {"W", "W", Junction::Ring, "FA", "FA"},  {"WF", "WF", Junction::Ring, "A", "A"},
};

// Any letter other than W or F is named as an amplifier, so a new stage letter needs its own case
// here and in the tint chosen by paintEvent.
QString StageName(char stage, int tone) {
    switch (stage) {
    case 'W':
        return QStringLiteral("WG%1").arg(tone);
    case 'F':
        return QStringLiteral("TVF%1").arg(tone);
    default:
        return QStringLiteral("TVA%1").arg(tone);
    }
}

} // namespace

StructureDiagram::StructureDiagram(int type, QWidget* parent) : QWidget(parent), type_(type) {
    setObjectName(QStringLiteral("picWav%1").arg(type));
    setMinimumSize(300, 100);
}

// Only the description is announced, because the name contains just the type number while the
// description lists the blocks with their tone numbers.
void StructureDiagram::SetFirstTone(int tone) {
    firstTone_ = tone;
    update();
    AccessibleChanged(this, QAccessible::DescriptionChanged);
}

QString StructureDiagram::Wiring() const {
    // The stored type is kept as given and limited at each lookup, so an index outside 0..9 cannot
    // read past the table.
    const StructureWiring& s = kStructures[std::clamp(type_, 0, 9)];
    const int t1 = firstTone_, t2 = firstTone_ + 1;
    // Turns stage letters into a list of names: "WF" with tone 2 becomes "WG2, TVF2".
    auto chain = [](const char* stages, int tone) {
        QStringList names;
        for (const char* c = stages; *c; ++c) {
            names << StageName(*c, tone);
        }
        return names.join(QStringLiteral(", "));
    };
    // Without a junction the two tones never meet, so each gets its own way to the output and the
    // rest does not apply.
    if (s.junction == Junction::None) {
        return tr("%1 to the output; %2 to the output").arg(chain(s.upper, t1), chain(s.lower, t2));
    }
    const QString junction = s.junction == Junction::Ring      ? tr("the ring modulator")
                             : s.junction == Junction::Booster ? tr("the booster")
                                                               : tr("a mix");
    QString text = tr("%1 and %2 into %3").arg(chain(s.upper, t1), chain(s.lower, t2), junction);
    // Stages after the junction carry the second tone's number, as they do in the drawing.
    text +=
        s.after[0] ? tr(", then %1 to the output").arg(chain(s.after, t2)) : tr(" to the output");
    // For index 8 with first tone 1 the whole text is "WG1 and WG2 into the ring modulator, then
    // TVF2, TVA2 to the output; WG1 also through TVF1, TVA1 to the output".
    if (s.direct[0]) {
        text += tr("; %1 also through %2 to the output")
                    .arg(StageName(s.upper[std::strlen(s.upper) - 1], t1), chain(s.direct, t1));
    }
    return text;
}

QString StructureDiagram::AccessibleText(QAccessible::Text which) const {
    if (which == QAccessible::Name) {
        return tr("Structure type %1").arg(type_ + 1);
    }
    if (which == QAccessible::Description) {
        return tr("Structure type %1: %2").arg(type_ + 1).arg(Wiring());
    }
    return {};
}

void StructureDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(24, 30, 38));
    const StructureWiring& s = kStructures[std::clamp(type_, 0, 9)];
    const int t1 = firstTone_, t2 = firstTone_ + 1;
    // Columns of equal width across: stages, junction, stages, output.
    const double margin = 8;
    // Seven columns, numbered 0 to 6, with the last kept for OUT. At a width of 300 each is about
    // 40.6 pixels wide, and its box about 31.6, which leaves the gap the wires run in.
    const double colW = (width() - 2 * margin) / 7.0;
    const double boxW = colW * 0.78, boxH = std::min(22.0, height() / 5.0);
    // The middle row lies exactly halfway between the two tone rows, so the wires into the
    // junction bend by equal amounts.
    const double yUpper = height() * 0.30, yLower = height() * 0.78, yMid = height() * 0.54;
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    p.setFont(f);
    auto colX = [&](double col) { return margin + colW * col + colW / 2; };
    auto box = [&](double col, double y, const QString& text, QColor tint) {
        const QRectF r(colX(col) - boxW / 2, y - boxH / 2, boxW, boxH);
        p.setPen(QPen(tint, 1.2));
        // A dark shade of the outline colour with some extra blue: (90, 170, 240) becomes (18, 34,
        // 60).
        p.setBrush(QColor(tint.red() / 5, tint.green() / 5, tint.blue() / 5 + 12));
        p.drawRoundedRect(r, 4, 4);
        p.setPen(QColor(220, 228, 236));
        p.drawText(r, Qt::AlignCenter, text);
    };
    // Ends on nearly the same height are joined directly; otherwise the wire bends twice, halfway
    // across. The arrow head points right in both cases, so b must lie to the right of a.
    auto wire = [&](QPointF a, QPointF b) {
        p.setPen(QPen(QColor(150, 160, 175), 1.2));
        if (std::abs(a.y() - b.y()) < 0.5) {
            p.drawLine(a, b);
        } else {
            const double xm = (a.x() + b.x()) / 2;
            p.drawLine(a, QPointF(xm, a.y()));
            p.drawLine(QPointF(xm, a.y()), QPointF(xm, b.y()));
            p.drawLine(QPointF(xm, b.y()), b);
        }
        // An arrow head where the wire arrives.
        QPainterPath head;
        head.moveTo(b);
        head.lineTo(b + QPointF(-5, -3));
        head.lineTo(b + QPointF(-5, 3));
        head.closeSubpath();
        p.fillPath(head, QColor(150, 160, 175));
    };
    auto tint = [](char stage) {
        return stage == 'W'   ? QColor(90, 170, 240)
               : stage == 'F' ? QColor(100, 220, 150)
                              : QColor(240, 180, 80);
    };
    // Draws the boxes and the wires between them, but not the wire into the first box, which is
    // left to the caller. "WFA" from column 0 fills columns 0 to 2 and returns 2, the column from
    // which the next wire starts.
    auto chain = [&](const char* stages, int tone, double y, double startCol) {
        double col = startCol;
        for (const char* c = stages; *c; ++c, col += 1) {
            box(col, y, StageName(*c, tone), tint(*c));
            if (c != stages) {
                wire(QPointF(colX(col - 1) + boxW / 2, y), QPointF(colX(col) - boxW / 2, y));
            }
        }
        return col - 1; // the last column used
    };
    // Starts at the right edge of a box in fromCol. The wire stops 14 pixels before the column's
    // centre, exactly where the word begins.
    auto output = [&](double fromCol, double y, double toCol) {
        const double x = colX(toCol);
        wire(QPointF(colX(fromCol) + boxW / 2, y), QPointF(x - 14, y));
        p.setPen(QColor(170, 185, 200));
        p.drawText(QRectF(x - 14, y - 8, colW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("OUT"));
    };
    // Both chains are drawn first because the junction's column depends on the longer one.
    const double lastUpper = chain(s.upper, t1, yUpper, 0);
    const double lastLower = chain(s.lower, t2, yLower, 0);
    if (s.junction == Junction::None) {
        output(lastUpper, yUpper, 6);
        output(lastLower, yLower, 6);
    } else {
        // For "WF" over "W" the last columns are 1 and 0, so the junction goes to column 2 and the
        // shorter chain simply gets a longer wire.
        const double jCol = std::max(lastUpper, lastLower) + 1;
        // With a direct path the junction and all that follows sit 8 pixels lower, giving more
        // distance to the row above.
        const QPointF j(colX(jCol), yMid + (s.direct[0] ? 8 : 0));
        const double r = boxH * 0.55;
        // The two wires arrive 2 pixels above and below the centre line so that their arrow heads
        // do not fall on the same point.
        wire(QPointF(colX(lastUpper) + boxW / 2, yUpper), QPointF(j.x() - r, j.y() - 2));
        wire(QPointF(colX(lastLower) + boxW / 2, yLower), QPointF(j.x() - r, j.y() + 2));
        const QColor jTint = s.junction == Junction::Ring      ? QColor(230, 110, 160)
                             : s.junction == Junction::Booster ? QColor(240, 120, 80)
                                                               : QColor(170, 185, 200);
        p.setPen(QPen(jTint, 1.5));
        p.setBrush(QColor(40, 30, 40));
        p.drawEllipse(j, r, r);
        p.setPen(QColor(235, 235, 240));
        const QString mark = s.junction == Junction::Ring      ? QStringLiteral("\u00D7")
                             : s.junction == Junction::Booster ? QStringLiteral("B")
                                                               : QStringLiteral("+");
        p.drawText(QRectF(j.x() - r, j.y() - r, 2 * r, 2 * r), Qt::AlignCenter, mark);
        p.setPen(QColor(170, 185, 200));
        const QString caption = s.junction == Junction::Ring      ? QStringLiteral("RING")
                                : s.junction == Junction::Booster ? QStringLiteral("BOOSTER")
                                                                  : QStringLiteral("MIX");
        p.drawText(QRectF(j.x() - colW, j.y() + r, 2 * colW, 14), Qt::AlignCenter, caption);
        double last = jCol;
        double startAfter = jCol + 1;
        if (s.after[0]) {
            const double firstAfter = startAfter;
            last = chain(s.after, t2, j.y(), firstAfter);
            // chain() has left this link open; it starts at the circle's edge, a distance r from
            // the centre, and not at a box edge.
            wire(QPointF(j.x() + r, j.y()), QPointF(colX(firstAfter) - boxW / 2, j.y()));
            output(last, j.y(), 6);
        } else {
            // With no stage after the junction, output() would start half a box width from the
            // centre. The wire is drawn here from the circle's edge instead, and the label repeats
            // the placing used there.
            const QPointF from(j.x() + r, j.y());
            wire(from, QPointF(colX(6) - 14, j.y()));
            p.setPen(QColor(170, 185, 200));
            p.drawText(QRectF(colX(6) - 14, j.y() - 8, colW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("OUT"));
        }
        if (s.direct[0]) {
            // The upper tone also goes out on its own, beside the junction.
            const double y = height() * 0.12;
            // The direct row begins one column after the upper chain's last box, which keeps the
            // connecting wire running to the right as wire() needs.
            const double startCol = lastUpper + 1;
            // Leaves from the top edge of that box, 4 pixels in from its right corner, so the
            // branch stays apart from the wire that leaves its side for the junction.
            wire(QPointF(colX(lastUpper) + boxW / 2 - 4, yUpper - boxH / 2),
                 QPointF(colX(startCol) - boxW / 2, y));
            const double end = chain(s.direct, t1, y, startCol);
            output(end, y, 6);
        }
    }
    p.setPen(QColor(120, 135, 150));
    p.drawText(QRectF(0, height() - 14, width() - 6, 13), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Type %1").arg(type_ + 1));
}

} // namespace orvex
