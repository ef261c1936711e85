// The guide pictures of the editors, drawn with QPainter: an envelope (picEnvelope with its
// lines lnEnv0..5), the seven velocity curves (picCurves with the clickable lblCurve0..6), and a
// structure diagram (picWav) for each of the ten ways a tone pair is wired.
// Each tells a screen reader what it shows ("TVA envelope of tone 2: T1 12, L1 110, ...").
#pragma once

#include "app/common/accessibility.h"
#include "engine/editing/patch_model.h"

#include <QLabel>
#include <QLineF>
#include <QWidget>

#include <array>

namespace orvex {

class EnvelopeView : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit EnvelopeView(QWidget* parent = nullptr);
    // The envelope of one tone, in the model's units (4 per time step, 4 per level step).
    void SetEnvelope(EnvelopeKind kind, int tone, const EnvelopeShape& shape);
    // The same for another editor's member, named in the title ("note 5").
    void SetEnvelope(EnvelopeKind kind, const QString& member, const EnvelopeShape& shape);
    // lnEnv(i) in the model's units: 0 the zero line, 1..4 the stages, 5 the release marker.
    QLineF Line(int i) const;
    EnvelopeKind Kind() const { return kind_; }
    QSize sizeHint() const override { return {300, 120}; }
    // "TVA envelope of tone 2", and its stages: "T1 12, L1 110, T2 50, ...".
    QString Title() const;
    QString Stages() const;

    QAccessible::Role AccessibleRole() const override { return QAccessible::Graphic; }
    QString AccessibleText(QAccessible::Text which) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EnvelopeKind kind_ = EnvelopeKind::None;
    QString member_ = QStringLiteral("tone 1");
    EnvelopeShape shape_;
};

// One curve of the seven, shown as a small picture that can be clicked.
class CurveLabel : public QLabel, public AccessibleControl {
    Q_OBJECT
public:
    CurveLabel(int curve, QWidget* parent = nullptr);
    void SetHighlighted(bool on);
    bool Highlighted() const { return highlighted_; }
    QSize sizeHint() const override { return {40, 40}; }
    // The curve's level (0..1) at velocity x (0..1).
    static double Level(int curve, double x);

    QAccessible::Role AccessibleRole() const override { return QAccessible::RadioButton; }
    QString AccessibleText(QAccessible::Text which) const override;
    QAccessible::State AccessibleState() const override;
    QStringList AccessibleActions() const override;
    void DoAccessibleAction(const QString& action) override;

signals:
    void clicked(int curve);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int curve_;
    bool highlighted_ = false;
};

class VelocityCurves : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit VelocityCurves(QWidget* parent = nullptr);
    void Highlight(int curve);
    int Highlighted() const { return highlighted_; }
    CurveLabel* Label(int curve) const { return labels_[static_cast<std::size_t>(curve)]; }

    QAccessible::Role AccessibleRole() const override { return QAccessible::Grouping; }
    QString AccessibleText(QAccessible::Text which) const override;
    bool AccessibleHidesChildren() const override { return false; }

signals:
    void curveClicked(int curve);

private:
    std::array<CurveLabel*, 7> labels_{};
    int highlighted_ = -1;
};

// How the two tones of a pair pass through wave generator, filter and amplifier, and where the
// booster or the ring modulator joins them, for structure type 0..9 ("Type 1".."Type 10").
class StructureDiagram : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    StructureDiagram(int type, QWidget* parent = nullptr);
    int Type() const { return type_; }
    // The first tone of the pair (1 or 3), for the block labels.
    void SetFirstTone(int tone);
    QSize sizeHint() const override { return {320, 110}; }
    // "WG1, TVF1 and WG2, TVF2 into the ring modulator, then TVA2 to the output".
    QString Wiring() const;

    QAccessible::Role AccessibleRole() const override { return QAccessible::Graphic; }
    QString AccessibleText(QAccessible::Text which) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int type_;
    int firstTone_ = 1;
};

} // namespace orvex
