// The Variations panel of a patch editor: mutate the editor's patch, grow generations of 16
// candidates from chosen parents and hear them, and morph live between the editor's patch (A) and
// a second patch (B) dropped onto the panel. Every result goes into the editor as one undo step;
// the panel holds no patch of its own beyond the climb, B and the start of a morph.
#pragma once

#include "app/common/editor_host.h"
#include "app/common/knob_desk.h"
#include "engine/sysex/bytes.h"
#include "engine/variation/hill_climb.h"
#include "engine/variation/morph.h"
#include "engine/variation/variation.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QMimeData;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace orvex {

class PatchView;

// What a MIDI wire carries: 31250 baud, ten bits a byte.
inline constexpr double kMidiWireBytesPerSecond = 3125.0;

// The small picture of what a candidate changed against the patch it grew from: one column per
// section (Common, EFX, tones 1-4), one row per group (and one for rows of no group), each cell
// as dark as the share of its values that changed.
QPixmap VariationChangePicture(ByteView from, ByteView to, const QSize& size,
                               const QPalette& palette);

// One candidate of the grid: a click (or Space) plays it, the right button or the menu key
// chooses it as a parent.
class CandidateButton : public QToolButton {
    Q_OBJECT
public:
    CandidateButton(int index, QWidget* parent);
    int Index() const { return index_; }
    void SetParent(bool chosen);
    bool IsParent() const { return parent_; }

signals:
    void parentToggled(int index);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int index_;
    bool parent_ = false;
};

class VariationsPanel : public QWidget, public KnobTarget {
    Q_OBJECT
public:
    // A window of its own that lives as long as `editor` (its child). `libraryPath` is where
    // "Save to library" stores ("" for the default library).
    VariationsPanel(EditorHost& host, PatchView& editor, std::string libraryPath);
    ~VariationsPanel() override;

    // --- What the controls do (also for the tests) ------------------------------------------
    double Amount() const;
    void SetAmount(double amount);
    VariationLocks Locks() const;
    VariationSettings Settings() const { return {Amount(), Locks()}; }

    // One mutation of the editor's patch, one undo step there.
    void Mutate();
    // A new climb from the editor's patch as it is now.
    void StartOver();
    // Sends candidate `index` as the temporary patch (the editor's target) and makes it the one
    // Keep and Save take. The test note follows the button held down.
    void Audition(int index);
    void ToggleParent(int index);
    bool NextGeneration();
    bool BackGeneration();
    // The current candidate into the editor, one undo step.
    bool Keep();
    // The current candidate into the patch library (a file of its own in the library's folder,
    // imported). False, with the reason shown, when it could not be stored.
    bool SaveToLibrary();
    // A step of the amount toward B or away from it, one undo step.
    bool Nudge(bool towardB);

    // B, as a drop leaves it: a patch record of any window. False (B unchanged) for anything else.
    bool TakePatchB(const TransferRecord& record);
    const Bytes& PatchB() const { return patchB_; }
    // The morph slider, 0..kMorphSteps.
    static constexpr int kMorphSteps = 1000;
    QSlider* MorphSlider() const { return sldMorph_; }
    // The sender has handed out everything of the last position.
    bool MorphSent() const { return !sender_ || sender_->Done(); }
    // The instrument holds what the editor shows (nothing auditioned or still to send).
    bool InstrumentFollows() const { return !auditioned_ && MorphSent(); }

    // --- The morph slider on a knob (KnobTarget): "Learn controller" on the slider -----------
    MapEditor KnobEditor() const override { return MapEditor::Variations; }
    bool TurnKnob(const MappedParam& param, int position, int gesture) override;
    void KnobGestureEnded(int gesture) override;
    void LearnEnded(const std::optional<ControllerMapping>& mapping) override;
    void LearnMorphKnob();

    const HillClimb& Climb() const { return *climb_; }
    CandidateButton* Candidate(int index) const;
    int CurrentCandidate() const { return current_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Only a shown panel takes its knob.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void ShowGeneration();
    void UpdateControls();
    void UpdateCaption();
    void Put(const Bytes& image, const QString& label, int mergeKey = 0, bool sendLinked = true);
    void EditorChanged();
    void MorphPressed();
    void MorphMoved(int position);
    void MorphReleased();
    void PumpMorph();
    void StopMorph();
    bool DropAccepted(const QMimeData* mime) const;
    void ShowStatus(const QString& text);
    void MoveFocus(int from, int dx, int dy);
    int NextSeed();

    EditorHost& host_;
    PatchView& editor_;
    std::string libraryPath_;
    std::unique_ptr<HillClimb> climb_;
    std::uint64_t seedBase_ = 0;
    int seedCount_ = 0;
    int current_ = -1;        // the candidate last played, for Keep and Save
    bool auditioned_ = false; // the instrument holds a candidate, not the editor's patch
    Bytes heard_;             // that candidate
    bool putting_ = false;    // the editor changes because the panel asked

    // The morph: A is the editor's patch when the slider last left its own blends.
    Bytes patchB_;
    std::optional<Bytes> morphA_;
    int gestureKey_ = 0;
    int gestures_ = 0;
    int knobGesture_ = 0; // the knob gesture that moves the slider now
    std::unique_ptr<MorphSender> sender_;
    QElapsedTimer clock_;

    QSlider* sldAmount_ = nullptr;
    QSpinBox* spnAmount_ = nullptr;
    std::array<QCheckBox*, kVariationSections> chkSections_{};
    std::array<QCheckBox*, kVariationGroups> chkGroups_{};
    QCheckBox* chkSwitches_ = nullptr;
    QPushButton* cmdMutate_ = nullptr;
    QPushButton* cmdStartOver_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
    QPushButton* cmdBack_ = nullptr;
    QPushButton* cmdKeep_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QLabel* lblGeneration_ = nullptr;
    std::array<CandidateButton*, kGenerationSize> candidates_{};
    QLabel* lblPatchB_ = nullptr;
    QSlider* sldMorph_ = nullptr;
    QLabel* lblMorph_ = nullptr;
    QPushButton* cmdToward_ = nullptr;
    QPushButton* cmdAway_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QTimer* tmrMorph_ = nullptr;
};

} // namespace orvex
