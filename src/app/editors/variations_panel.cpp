// The Variations panel.
#include "app/editors/variations_panel.h"

#include "app/common/transfer_drag.h"
#include "app/common/widgets.h"
#include "app/common/window_dialogs.h"
#include "app/editors/editor_controls.h"
#include "app/editors/patch_view.h"
#include "engine/files/atomic_file.h"
#include "engine/library/patch_library.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <filesystem>

namespace orvex {

namespace {

// Build places candidate k at row k / 4, column k % 4, and MoveFocus takes an index apart with the
// same constant, so the arrow keys follow what is on screen as long as both use it.
constexpr int kGridColumns = 4;
// Merge keys of the morph's gestures: far above the editor's own value drags.
constexpr int kMorphKeyBase = 1 << 24;
// The sender is looked at this often while it has something to send.
constexpr int kMorphTickMs = 5;
constexpr int kGroupRows = kVariationGroups + 1; // the last row: rows of no group
// In pixels; also the icon size and the base of the button's minimum size. With six section
// columns and nine group rows a cell of the picture is 12 by 6.
const QSize kPictureSize(72, 54);

// Reads the twelve Latin-1 characters at the start of the image's data. An image too short to hold
// them gives an empty name instead of a read past its end. Padding blanks at the end go, blanks in
// front stay: "Warm Pad    " becomes "Warm Pad", and twelve blanks become an empty name.
QString ImageName(ByteView image) {
    if (image.size() < kDt1DataOffset + 12) {
        return {};
    }
    QString name =
        QString::fromLatin1(reinterpret_cast<const char*>(image.data()) + kDt1DataOffset, 12);
    while (name.endsWith(QLatin1Char(' '))) {
        name.chop(1);
    }
    return name;
}

// A file name from a patch name: letters, digits, blanks, '-' and '_' stay, anything else
// (a slash, a dot) becomes '_', so the name can never leave the folder.
std::string SafeFileName(const QString& name) {
    std::string out;
    for (const QChar c : name) {
        // toLatin1 gives 0 for a character outside Latin-1, and accented letters lie outside the
        // ranges tested below, so both become '_'.
        const char l = c.toLatin1();
        const bool keep = (l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z') ||
                          (l >= '0' && l <= '9') || l == ' ' || l == '-' || l == '_';
        out += keep ? l : '_';
    }
    // Blanks are trimmed at both ends after the replacement: " A/B. " becomes "A_B_". A name with
    // nothing left is saved as "Variation", so the file name has a stem in any case.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    while (!out.empty() && out.front() == ' ') {
        out.erase(out.begin());
    }
    return out.empty() ? std::string("Variation") : out;
}

// The order must be that of VariationSection: Build uses one index for this caption, for the enum
// value behind the check box and for its object name. The index isn't checked here.
const char* SectionCaption(int s) {
    static constexpr const char* kNames[kVariationSections] = {"Common", "EFX",    "Tone 1",
                                                               "Tone 2", "Tone 3", "Tone 4"};
    return kNames[s];
}

// As for the sections, the order must match VariationGroup, or a check box would lock another
// group than the one it names.
const char* GroupCaption(int g) {
    static constexpr const char* kNames[kVariationGroups] = {
        "Waves", "Pitch", "Filter", "Amplifier", "Envelopes", "LFOs", "Controllers", "Output"};
    return kNames[g];
}

int ChangedCount(ByteView from, ByteView to) {
    return static_cast<int>(ChangedParams(from, to).size());
}

} // namespace

// Works in two passes: first it counts, for each section and group, how many parameters there are
// and how many differ, then it paints each cell by the share that differs. The columns are
// sections, the rows groups.
QPixmap VariationChangePicture(ByteView from, ByteView to, const QSize& size,
                               const QPalette& palette) {
    QPixmap picture(size);
    picture.fill(palette.color(QPalette::Window));
    // Both images are read at the same offsets below, so both must have the full patch length. Any
    // other pair gives a picture of plain window colour.
    if (from.size() != static_cast<std::size_t>(kPatchLength) || from.size() != to.size()) {
        return picture;
    }
    // The braces set every counter to zero; the loop below just adds to them.
    std::array<std::array<int, kGroupRows>, kVariationSections> total{}, changed{};
    for (const VariationParam& vp : VariationParams()) {
        // Parameter positions count from 1, iterators from 0. All n bytes are compared together,
        // so a parameter of several bytes counts as one change however many of its bytes differ.
        const int pos = PatchParamPos(vp.param) - 1;
        const int n = PatchParamSize(vp.param);
        const auto s = static_cast<std::size_t>(vp.section);
        // A parameter without a group is counted in the extra last row, index kVariationGroups.
        const auto g =
            static_cast<std::size_t>(vp.group ? static_cast<int>(*vp.group) : kVariationGroups);
        ++total[s][g];
        if (!std::equal(from.begin() + pos, from.begin() + pos + n, to.begin() + pos)) {
            ++changed[s][g];
        }
    }
    QPainter p(&picture);
    // Kept as fractions, so that the cells fill the whole picture even when the size doesn't
    // divide evenly.
    const double cw = double(size.width()) / kVariationSections;
    const double ch = double(size.height()) / kGroupRows;
    const QColor base = palette.color(QPalette::Base);
    const QColor accent(232, 118, 26);
    for (int s = 0; s < kVariationSections; ++s) {
        for (int g = 0; g < kGroupRows; ++g) {
            const int all = total[static_cast<std::size_t>(s)][static_cast<std::size_t>(g)];
            if (all == 0) {
                continue; // no rows there: the window colour shows through
            }
            const int n = changed[static_cast<std::size_t>(s)][static_cast<std::size_t>(g)];
            QColor c = base;
            // An unchanged cell keeps the base colour. Otherwise the mix toward the accent starts
            // at 15 %: 1 change in 10 gives 0.15 + 0.085 = 0.235, 10 in 10 give 1.0.
            if (n > 0) {
                // A single change shows; a cell all changed is the full colour.
                const double share = 0.15 + 0.85 * double(n) / all;
                c = QColor::fromRgbF(
                    float(base.redF() + share * (accent.redF() - base.redF())),
                    float(base.greenF() + share * (accent.greenF() - base.greenF())),
                    float(base.blueF() + share * (accent.blueF() - base.blueF())));
            }
            const QRectF cell(s * cw, g * ch, cw, ch);
            // Half a pixel less on each side leaves a line of window colour about one pixel wide
            // between neighbouring cells.
            p.fillRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), c);
        }
    }
    p.setPen(palette.color(QPalette::Mid));
    // One less in width and height, because the outline is drawn on the right and bottom edge of
    // the rectangle and would otherwise fall outside the picture.
    p.drawRect(QRectF(0, 0, size.width() - 1, size.height() - 1));
    return picture;
}

// The index counts from 0 and is what parentToggled reports; the object name and the text count
// from 1, so index 0 is "cmdCandidate1" with the text "1". The minimum size adds room around the
// picture for the text under it.
CandidateButton::CandidateButton(int index, QWidget* parent) : QToolButton(parent), index_(index) {
    setObjectName(QStringLiteral("cmdCandidate%1").arg(index + 1));
    setText(QString::number(index + 1));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(kPictureSize);
    // A click takes the focus as well as Tab does, so the arrow keys go on from the candidate last
    // clicked.
    setFocusPolicy(Qt::StrongFocus);
    setAutoRaise(false);
    setMinimumSize(kPictureSize.width() + 16, kPictureSize.height() + 28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Sets the mark of a breeding parent, which paintEvent draws; it is not QWidget's setParent and
// changes no ownership. The button is repainted just when the mark changes.
void CandidateButton::SetParent(bool chosen) {
    if (parent_ != chosen) {
        parent_ = chosen;
        update();
    }
}

// The button doesn't change its own mark: the panel decides in ToggleParent, which may refuse, and
// then sets the mark through ShowGeneration. Accepting the event keeps it from going on to the
// panel.
void CandidateButton::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit parentToggled(index_);
}

// The keyboard's way to the right click. F10 counts with Shift as its sole modifier; other keys,
// Space among them, go to QToolButton, whose pressed and released signals play the candidate.
void CandidateButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        emit parentToggled(index_);
        return;
    }
    QToolButton::keyPressEvent(event);
}

// The base class paints first, so the border and the badge of a parent lie on top of the picture.
void CandidateButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!parent_ && !isChecked()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (parent_) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        // The inset of 1.5 is half the pen's width of 3, so the whole stroke lies inside the
        // button and isn't cut off at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        // A badge in the corner says it in words too.
        const QRectF badge(width() - 18, 3, 15, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Highlight));
        p.drawEllipse(badge);
        p.setPen(palette().color(QPalette::HighlightedText));
        QFont f = font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 0.8);
        p.setFont(f);
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("P"));
    }
}

// The panel is a window of its own but a child of the editor, so it is destroyed with it. climb_
// holds the generations of candidates, current_ the one last played, patchB_ the morph's target;
// the editor's patch is the starting point of all of them. The order below matters: ShowGeneration
// needs the widgets from Build and climb_, so both come first.
VariationsPanel::VariationsPanel(EditorHost& host, PatchView& editor, std::string libraryPath)
    : QWidget(&editor, Qt::Window), host_(host), editor_(editor),
      libraryPath_(std::move(libraryPath)), seedBase_(QRandomGenerator::global()->generate64()) {
    setObjectName("frmVariations");
    // Closing just hides the panel. The generations, the locks and patch B are still there when it
    // is shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    Build();
    // The first grid uses the random base itself as its seed; StartOver takes later ones from
    // NextSeed.
    climb_ = std::make_unique<HillClimb>(editor_.Model().Image(), Settings(), seedBase_);
    connect(&editor_, &PatchView::imageEdited, this, &VariationsPanel::EditorChanged);
    // Lets eventFilter see the editor being hidden, upon which the panel closes too.
    editor_.installEventFilter(this);
    // PumpMorph reads this clock to pace the sending, so it must run before the first morph.
    clock_.start();
    ShowGeneration();
    UpdateCaption();
    UpdateControls();
}

// hideEvent unregisters as well, but once this destructor is done the base class no longer reaches
// that override, so the knobs must let go of the panel here.
VariationsPanel::~VariationsPanel() {
    host_.Knobs().Unregister(this);
}

// Creates and connects the widgets, top to bottom. It reads neither climb_ nor the editor's patch,
// since climb_ is created just after it; the texts that depend on them are left empty for
// ShowGeneration and UpdateControls.
void VariationsPanel::Build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(8);
    // The window takes the size its contents ask for and can't be resized by hand; it grows when a
    // wrapped label needs another line.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // The amount and Mutate.
    auto* top = new QHBoxLayout;
    auto* lblAmount = MakeLabel(this, "lblAmount", "&Amount");
    sldAmount_ = MakeNamed<QSlider>("sldAmount", Qt::Horizontal, this);
    sldAmount_->setRange(0, 100);
    sldAmount_->setPageStep(10);
    sldAmount_->setFixedWidth(160);
    sldAmount_->setAccessibleName(tr("Amount"));
    spnAmount_ = MakeNamed<QSpinBox>("spnAmount", this);
    spnAmount_->setRange(0, 100);
    spnAmount_->setSuffix(QStringLiteral(" %"));
    spnAmount_->setAccessibleName(tr("Amount"));
    lblAmount->setBuddy(spnAmount_);
    const QString amountTip = tr("How far a mutation goes: how many values change and how far");
    sldAmount_->setToolTip(amountTip);
    spnAmount_->setToolTip(amountTip);
    // Slider and spin box drive each other. This doesn't go round for ever, because setting a
    // value that is already there sends no valueChanged.
    connect(sldAmount_, &QSlider::valueChanged, spnAmount_, &QSpinBox::setValue);
    connect(spnAmount_, &QSpinBox::valueChanged, sldAmount_, &QSlider::setValue);
    // Set after the two connections, so that the spin box takes the starting value from the
    // slider.
    sldAmount_->setValue(static_cast<int>(VariationSettings{}.amount * 100 + 0.5));
    cmdMutate_ = MakeButton(this, "cmdMutate", "&Mutate");
    cmdMutate_->setToolTip(tr("Change the editor's patch by the amount, within the locks "
                              "(one undo step); Ctrl+M"));
    connect(cmdMutate_, &QPushButton::clicked, this, &VariationsPanel::Mutate);
    auto* mutateKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(mutateKey, &QShortcut::activated, this, &VariationsPanel::Mutate);
    cmdStartOver_ = MakeButton(this, "cmdStartOver", "&Start over");
    cmdStartOver_->setToolTip(tr("A new grid of variations of the editor's patch as it is now"));
    connect(cmdStartOver_, &QPushButton::clicked, this, &VariationsPanel::StartOver);
    top->addWidget(lblAmount);
    top->addWidget(sldAmount_);
    top->addWidget(spnAmount_);
    top->addSpacing(12);
    top->addWidget(cmdMutate_);
    top->addWidget(cmdStartOver_);
    top->addStretch(1);
    root->addLayout(top);

    // The locks.
    auto* locks = MakeNamed<QGroupBox>("fraLocks", tr("Keep unchanged"), this);
    auto* lockGrid = new QGridLayout(locks);
    lockGrid->setHorizontalSpacing(10);
    lockGrid->setVerticalSpacing(4);
    lockGrid->addWidget(new QLabel(tr("Sections:"), locks), 0, 0);
    lockGrid->addWidget(new QLabel(tr("Groups:"), locks), 1, 0);
    // The defaults just preset the boxes, where a tick means locked. From then on the boxes
    // themselves hold the state, and Locks() reads them.
    const VariationLocks defaults = DefaultVariationLocks();
    for (int s = 0; s < kVariationSections; ++s) {
        const auto section = static_cast<VariationSection>(s);
        auto* box = new QCheckBox(tr(SectionCaption(s)), locks);
        box->setObjectName(
            QStringLiteral("chkLock_%1")
                .arg(QString::fromLatin1(VariationSectionName(section).data(),
                                         qsizetype(VariationSectionName(section).size()))));
        box->setChecked(defaults.Section(section));
        lockGrid->addWidget(box, 0, 1 + s);
        chkSections_[static_cast<std::size_t>(s)] = box;
    }
    for (int g = 0; g < kVariationGroups; ++g) {
        const auto group = static_cast<VariationGroup>(g);
        auto* box = new QCheckBox(tr(GroupCaption(g)), locks);
        box->setObjectName(
            QStringLiteral("chkLock_%1")
                .arg(QString::fromLatin1(VariationGroupName(group).data(),
                                         qsizetype(VariationGroupName(group).size()))));
        box->setChecked(defaults.Group(group));
        // Six boxes to a row, starting in column 1 beside the caption: groups 0 to 5 fill row 1,
        // groups 6 and 7 take columns 1 and 2 of row 2.
        lockGrid->addWidget(box, 1 + g / 6, 1 + g % 6);
        chkGroups_[static_cast<std::size_t>(g)] = box;
    }
    chkSwitches_ = new QCheckBox(tr("Tone switches"), locks);
    chkSwitches_->setObjectName("chkLock_switches");
    chkSwitches_->setChecked(defaults.toneSwitches);
    // The next free cell after the eight groups. A ninth group would land in this same cell, so
    // the position must move when a group is added.
    lockGrid->addWidget(chkSwitches_, 2, 3);
    locks->setToolTip(tr("What a mutation and the next generation keep as it is"));
    root->addWidget(locks);

    // The candidates.
    lblGeneration_ = MakeLabel(this, "lblGeneration", "");
    root->addWidget(lblGeneration_);
    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    for (int k = 0; k < kGenerationSize; ++k) {
        auto* b = new CandidateButton(k, this);
        b->setCheckable(true);
        // For the arrow keys, which eventFilter turns into moves within the grid.
        b->installEventFilter(this);
        // On pressed and not on clicked, so that the test note sounds for as long as the button is
        // held. Audition comes first, so that the candidate is sent before the note starts.
        connect(b, &QToolButton::pressed, this, [this, k] {
            Audition(k);
            editor_.PlayTest(true);
        });
        connect(b, &QToolButton::released, this, [this, k] {
            editor_.PlayTest(false);
            // A checkable button flips its own state on release, before this signal. Without this
            // line the candidate that Audition has just checked would show unchecked.
            candidates_[static_cast<std::size_t>(k)]->setChecked(k == current_);
        });
        connect(b, &CandidateButton::parentToggled, this, &VariationsPanel::ToggleParent);
        grid->addWidget(b, k / kGridColumns, k % kGridColumns);
        candidates_[static_cast<std::size_t>(k)] = b;
    }
    root->addLayout(grid);

    auto* steps = new QHBoxLayout;
    cmdBack_ = MakeButton(this, "cmdBack", "&Back");
    cmdBack_->setToolTip(tr("The previous generation, with the parents chosen in it"));
    connect(cmdBack_, &QPushButton::clicked, this, [this] { (void)BackGeneration(); });
    cmdNext_ = MakeButton(this, "cmdNextGeneration", "&Next generation");
    cmdNext_->setToolTip(tr("Sixteen new candidates bred from the chosen parents"));
    connect(cmdNext_, &QPushButton::clicked, this, [this] { (void)NextGeneration(); });
    cmdKeep_ = MakeButton(this, "cmdKeep", "&Keep");
    cmdKeep_->setToolTip(tr("Put the candidate last played into the editor (one undo step)"));
    connect(cmdKeep_, &QPushButton::clicked, this, [this] { (void)Keep(); });
    cmdSave_ = MakeButton(this, "cmdSaveToLibrary", "Save to &library");
    cmdSave_->setToolTip(tr("Store the candidate last played in the patch library"));
    connect(cmdSave_, &QPushButton::clicked, this, [this] { (void)SaveToLibrary(); });
    steps->addWidget(cmdBack_);
    steps->addWidget(cmdNext_);
    steps->addStretch(1);
    steps->addWidget(cmdKeep_);
    steps->addWidget(cmdSave_);
    root->addLayout(steps);

    // The morph.
    auto* morph = MakeNamed<QGroupBox>("fraMorph", tr("Morph"), this);
    auto* mv = new QVBoxLayout(morph);
    lblPatchB_ = MakeLabel(morph, "lblPatchB", "");
    lblPatchB_->setFrameShape(QFrame::StyledPanel);
    lblPatchB_->setFrameShadow(QFrame::Sunken);
    lblPatchB_->setMinimumHeight(lblPatchB_->fontMetrics().height() * 2);
    lblPatchB_->setWordWrap(true);
    mv->addWidget(lblPatchB_);
    auto* slider = new QHBoxLayout;
    auto* lblA = MakeLabel(morph, "lblMorphA", "A");
    auto* lblB = MakeLabel(morph, "lblMorphB", "B");
    sldMorph_ = MakeNamed<QSlider>("sldMorph", Qt::Horizontal, morph);
    sldMorph_->setRange(0, kMorphSteps);
    sldMorph_->setSingleStep(10);
    sldMorph_->setPageStep(100);
    // MorphMoved has to run while the thumb is dragged; without tracking valueChanged would come
    // just once, on release.
    sldMorph_->setTracking(true);
    sldMorph_->setAccessibleName(tr("Morph from A to B"));
    sldMorph_->setToolTip(tr("Blend the editor's patch (A) toward B; the instrument follows "
                             "while linked, and one move is one undo step. Right click (or the "
                             "menu key) to set it with a hardware knob"));
    lblMorph_ = MakeLabel(morph, "lblMorphValue", "");
    // Wide enough for the longest text, so the slider doesn't change its length as the number
    // gains digits.
    lblMorph_->setMinimumWidth(lblMorph_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
    auto* lblSlider = MakeLabel(morph, "lblMorph", "P&osition");
    lblSlider->setBuddy(sldMorph_);
    slider->addWidget(lblSlider);
    slider->addWidget(lblA);
    slider->addWidget(sldMorph_, 1);
    slider->addWidget(lblB);
    slider->addWidget(lblMorph_);
    mv->addLayout(slider);
    // Pressed opens a gesture, each change of value blends, released closes the gesture as one
    // undo step. A change without a press, as from an arrow key, is given a gesture of its own in
    // MorphMoved.
    connect(sldMorph_, &QSlider::sliderPressed, this, &VariationsPanel::MorphPressed);
    connect(sldMorph_, &QSlider::valueChanged, this, &VariationsPanel::MorphMoved);
    connect(sldMorph_, &QSlider::sliderReleased, this, &VariationsPanel::MorphReleased);
    // A right click or the menu key: the knob entries of a value.
    sldMorph_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sldMorph_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->setObjectName("mnuMorph");
        // A new menu is made for each request, and popup returns while it is still open, so the
        // menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        AddKnobEntries(
            menu, host_.Knobs(), KnobEditor(), kMorphParam, [this] { LearnMorphKnob(); }, this);
        menu->popup(sldMorph_->mapToGlobal(at));
    });
    auto* nudge = new QHBoxLayout;
    cmdToward_ = MakeButton(morph, "cmdTowardB", "&Toward B");
    cmdToward_->setToolTip(tr("Move the editor's patch toward B by the amount (one undo step)"));
    connect(cmdToward_, &QPushButton::clicked, this, [this] { (void)Nudge(true); });
    cmdAway_ = MakeButton(morph, "cmdAwayFromB", "A&way from B");
    cmdAway_->setToolTip(tr("Move the editor's patch away from B by the amount (one undo step)"));
    connect(cmdAway_, &QPushButton::clicked, this, [this] { (void)Nudge(false); });
    nudge->addWidget(cmdToward_);
    nudge->addWidget(cmdAway_);
    nudge->addStretch(1);
    mv->addLayout(nudge);
    root->addWidget(morph);

    auto* bottom = new QHBoxLayout;
    lblStatus_ = MakeLabel(this, "lblVariationStatus", "");
    lblStatus_->setWordWrap(true);
    cmdClose_ = MakeButton(this, "cmdCloseVariations", "Close");
    cmdClose_->setToolTip(tr("Close the panel; Escape"));
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    bottom->addWidget(lblStatus_, 1);
    bottom->addWidget(cmdClose_);
    root->addLayout(bottom);

    // Carries on the sending after the slider has stopped. PumpMorph starts it while the sender
    // has something left and stops it when that is done, so it isn't started here.
    tmrMorph_ = new QTimer(this);
    tmrMorph_->setObjectName("tmrMorph");
    tmrMorph_->setTimerType(Qt::PreciseTimer);
    tmrMorph_->setInterval(kMorphTickMs);
    connect(tmrMorph_, &QTimer::timeout, this, &VariationsPanel::PumpMorph);

    // Tab order: as the controls read, the candidates row by row.
    QWidget* previous = spnAmount_;
    setTabOrder(sldAmount_, spnAmount_);
    // Holds `previous` by reference, so each call links its widget to the one before. The order of
    // the calls is the tab order.
    const auto chain = [&previous](QWidget* w) {
        setTabOrder(previous, w);
        previous = w;
    };
    chain(cmdMutate_);
    chain(cmdStartOver_);
    for (QCheckBox* b : chkSections_) {
        chain(b);
    }
    for (QCheckBox* b : chkGroups_) {
        chain(b);
    }
    chain(chkSwitches_);
    for (CandidateButton* b : candidates_) {
        chain(b);
    }
    // The casts give all entries one type; a braced list of different pointer types can't be
    // looped over.
    for (QWidget* w : {static_cast<QWidget*>(cmdBack_), static_cast<QWidget*>(cmdNext_),
                       static_cast<QWidget*>(cmdKeep_), static_cast<QWidget*>(cmdSave_),
                       static_cast<QWidget*>(sldMorph_), static_cast<QWidget*>(cmdToward_),
                       static_cast<QWidget*>(cmdAway_), static_cast<QWidget*>(cmdClose_)}) {
        chain(w);
    }
}

double VariationsPanel::Amount() const {
    return spnAmount_->value() / 100.0;
}

// Limits the value to 0..1 and rounds to a whole per cent: 1.7 gives 100, and 0.29, which times
// 100 comes out just below 29, still gives 29 thanks to the added half. The slider follows through
// the spin box's signal.
void VariationsPanel::SetAmount(double amount) {
    spnAmount_->setValue(static_cast<int>(std::clamp(amount, 0.0, 1.0) * 100 + 0.5));
}

// Built anew from the boxes at each call, so a box changed a moment ago counts for the next
// mutation.
VariationLocks VariationsPanel::Locks() const {
    VariationLocks locks;
    for (int s = 0; s < kVariationSections; ++s) {
        locks.SetSection(static_cast<VariationSection>(s),
                         chkSections_[static_cast<std::size_t>(s)]->isChecked());
    }
    for (int g = 0; g < kVariationGroups; ++g) {
        locks.SetGroup(static_cast<VariationGroup>(g),
                       chkGroups_[static_cast<std::size_t>(g)]->isChecked());
    }
    locks.toneSwitches = chkSwitches_->isChecked();
    return locks;
}

// Gives nullptr for an index outside the grid. A button in range exists even when the generation
// has no candidate for it; it is disabled then.
CandidateButton* VariationsPanel::Candidate(int index) const {
    return index >= 0 && index < kGenerationSize ? candidates_[static_cast<std::size_t>(index)]
                                                 : nullptr;
}

// A new seed at each call, derived from the panel's random base and a running count. The
// multiplication wraps around in 64 bits and spreads neighbouring counts over the high bits; the
// shift by 33 keeps the top 31, so the result fits an int and isn't negative.
int VariationsPanel::NextSeed() {
    return static_cast<int>((seedBase_ + 0x9E3779B97F4A7C15ULL * std::uint64_t(++seedCount_)) >>
                            33);
}

// Puts an image into the editor and picks how a linked instrument gets it: nothing is sent when it
// already holds this image from an audition, the whole patch goes when it isn't in step with the
// editor, and otherwise the editor sends just what changed. `mergeKey` is handed on to the
// editor's undo.
void VariationsPanel::Put(const Bytes& image, const QString& label, int mergeKey, bool sendLinked) {
    // What the instrument holds is not the editor's patch after an audition or during a morph's
    // tail: the editor's changed values alone would not bring it back.
    const bool holds = auditioned_ && image == heard_;
    // Worked out before StopMorph, which can drop an unfinished sender and with it the sign that a
    // tail was still on its way.
    const bool whole = sendLinked && !holds && !InstrumentFollows();
    StopMorph();
    // Tells EditorChanged, which runs during this call, that the change is the panel's own.
    // Otherwise it would treat it as an edit from elsewhere, put the morph's slider back and
    // perhaps send the patch a second time.
    putting_ = true;
    editor_.PutVariation(VariationState(editor_.Model().State(), image), label, mergeKey,
                         sendLinked && !holds && !whole);
    putting_ = false;
    // After the put, so that what goes out is the new patch and not the one before it.
    if (whole) {
        editor_.SendImageLinked();
    }
    // The record of the audition is dropped once instrument and editor agree. With an editor that
    // isn't linked the instrument still holds the candidate, so the record stays.
    if (holds || (whole && editor_.Linked())) {
        auditioned_ = false;
        heard_.clear();
    }
}

// Starts from the editor's patch as it is now, not from a candidate, so pressing Mutate again goes
// on from the last result.
void VariationsPanel::Mutate() {
    VariationRandom random(static_cast<std::uint64_t>(NextSeed()));
    const Bytes image = MutatePatch(editor_.Model().Image(), Amount(), Locks(), random);
    Put(image, tr("Mutate"));
    // Put hides its change from EditorChanged, which would otherwise do this. The next morph must
    // start from the new patch and not from an A taken before it.
    morphA_.reset();
    UpdateControls();
}

// Replaces the whole climb, so the earlier generations and their parents are gone and Back has
// nothing to return to. The editor's patch and patch B stay as they are.
void VariationsPanel::StartOver() {
    climb_ = std::make_unique<HillClimb>(editor_.Model().Image(), Settings(),
                                         static_cast<std::uint64_t>(NextSeed()));
    current_ = -1;
    ShowGeneration();
    UpdateControls();
}

// Makes a candidate the current one, which Keep and SaveToLibrary then work on, and sends it to
// the instrument without touching the editor. An index the generation doesn't have is ignored.
void VariationsPanel::Audition(int index) {
    if (index < 0 || index >= static_cast<int>(Climb().Current().candidates.size())) {
        return;
    }
    current_ = index;
    for (int k = 0; k < kGenerationSize; ++k) {
        candidates_[static_cast<std::size_t>(k)]->setChecked(k == index);
    }
    const Bytes& image = Climb().Current().candidates[static_cast<std::size_t>(index)];
    // Needs a selected output and an idle session. Without them the candidate still becomes
    // current, so it can be kept or saved with no instrument connected.
    if (host_.Midi().SelectedOutput() >= 0 && host_.SharedSession().Idle()) {
        // What is left of a morph would otherwise arrive after the candidate and change its
        // values.
        StopMorph();
        const PatchModel& m = editor_.Model();
        // SendLong returns 0 on success. The record is written just then, because Put,
        // MorphPressed and closeEvent take heard_ to be what the instrument holds.
        if (host_.Midi().SendLong(BuildPatchDump(m.Header(), m.Target().DumpTarget(), image)) ==
            0) {
            auditioned_ = true;
            heard_ = image;
        }
    }
    ShowStatus(
        tr("Candidate %1 plays on the instrument; Keep puts it in the editor").arg(index + 1));
    UpdateControls();
}

// Asks the climb for the opposite of the present state. When it refuses and the candidate is still
// not chosen, the user is told of the limit of kMaxParents.
void VariationsPanel::ToggleParent(int index) {
    if (climb_->Choose(index, !climb_->IsChosen(index))) {
        ShowGeneration();
    } else if (!climb_->IsChosen(index)) {
        ShowStatus(tr("At most %1 parents: take one out first").arg(kMaxParents));
    }
    UpdateControls();
}

// Breeds from the chosen parents with the settings as they are at this moment. When the climb
// refuses, the grid stays and the status line says what to do.
bool VariationsPanel::NextGeneration() {
    if (!climb_->Next(Settings())) {
        ShowStatus(tr("Choose one to three parents first (right click or the menu key)"));
        return false;
    }
    // The index belongs to the generation just left. Kept, it would let Keep or Save take a
    // candidate of the new grid that nobody has played.
    current_ = -1;
    ShowGeneration();
    UpdateControls();
    return true;
}

// Returns false when there is no earlier generation. The parents chosen back then are marked
// again, because ShowGeneration asks the climb for them.
bool VariationsPanel::BackGeneration() {
    if (!climb_->Back()) {
        return false;
    }
    current_ = -1;
    ShowGeneration();
    UpdateControls();
    return true;
}

// Does nothing until a candidate of this generation has been played. When the instrument still
// holds that candidate from its audition, Put sends nothing more.
bool VariationsPanel::Keep() {
    if (current_ < 0) {
        return false;
    }
    Put(Climb().Current().candidates[static_cast<std::size_t>(current_)],
        tr("Keep variation %1").arg(current_ + 1));
    morphA_.reset();
    ShowStatus(tr("Candidate %1 is in the editor").arg(current_ + 1));
    UpdateControls();
    return true;
}

// Writes the candidate to a file of its own, then opens the library and imports that file. The
// editor's patch isn't involved, so a candidate can be saved without keeping it. Each failure is
// reported and ends the work with false.
bool VariationsPanel::SaveToLibrary() {
    if (current_ < 0) {
        return false;
    }
    namespace fs = std::filesystem;
    const Bytes& image = Climb().Current().candidates[static_cast<std::size_t>(current_)];
    // A path given to the constructor wins; an empty one means the default library.
    const fs::path library =
        libraryPath_.empty() ? fs::path(DefaultLibraryPath()) : fs::path(libraryPath_);
    DialogOwnerScope owner(host_.UserDialogs(), this);
    const auto fail = [this](const std::string& text) {
        host_.UserDialogs().ShowMessage(text);
        ShowStatus(QString::fromStdString(text));
        return false;
    };
    // A file of its own beside the library: the library keeps where each sound was found.
    const fs::path folder = library.parent_path() / "variations";
    // With an error code the call reports failure instead of throwing. A folder that already
    // exists is no error.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return fail("Can't create the folder " + folder.string() + ": " + ec.message());
    }
    // The file is written for target 0, where Audition passes the target the editor is set to.
    const Bytes dump = BuildPatchDump(editor_.Model().Header(), 0, image);
    // Name and time down to the second. Two saves of the same name within one second give the same
    // stem, which the loop below sorts out with a number.
    const std::string stem =
        SafeFileName(ImageName(image)) + "-" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    fs::path file;
    // The first try has no number, the next ones add "-2", "-3" and so on. CommitNew doesn't
    // replace a file; when the name is taken, the dump is written again under the next one. Any
    // other failure ends at once, and so does a taken name once n has reached 100.
    for (int n = 1;; ++n) {
        file = folder / (stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".syx");
        AtomicFile out(file.string());
        if (!out.Open() || !out.Write(dump)) {
            return fail("Can't write " + file.string() + ": " + out.Reason());
        }
        if (out.CommitNew()) {
            break;
        }
        if (out.failure() != AtomicFile::Failure::Replace || out.error() != EEXIST || n > 99) {
            return fail("Can't write " + file.string() + ": " + out.Reason());
        }
    }
    std::string error;
    auto lib =
        PatchLibrary::Open(library.string(), error, &host_.SharedSession().ParameterTables().cards);
    if (!lib) {
        return fail(error);
    }
    const ImportReport report = lib->Import({file.string()});
    // An import can fail without giving a reason, and then a text with the file's name is shown.
    // The file written above stays on disk.
    if (!report.committed) {
        return fail(report.error.empty() ? "Can't store " + file.string() : report.error);
    }
    ShowStatus(tr("Candidate %1 is in the library (%2)")
                   .arg(current_ + 1)
                   .arg(QString::fromStdString(file.string())));
    return true;
}

// Works from the editor's present patch, unlike the slider, which blends from a fixed A. Pressing
// again therefore goes on from the last result. Without a B, or when no image comes back, nothing
// changes and the result is false.
bool VariationsPanel::Nudge(bool towardB) {
    if (patchB_.empty()) {
        return false;
    }
    const Bytes image = NudgePatch(editor_.Model().Image(), patchB_, Amount(), towardB);
    if (image.empty()) {
        return false;
    }
    Put(image, towardB ? tr("Toward B") : tr("Away from B"));
    morphA_.reset();
    UpdateControls();
    return true;
}

// Makes a dropped patch the morph's B. B is replaced after the load has succeeded, so a record of
// another kind or one that can't be loaded leaves the old B in place.
bool VariationsPanel::TakePatchB(const TransferRecord& record) {
    if (record.kind != AreaPatch) {
        return false;
    }
    // Through a model of its own: any model's patch comes out in the editor's layout, its values
    // checked as the editor checks them.
    PatchModel scratch(editor_.Model().Header(), host_.SharedSession().ParameterTables().cards);
    const LoadResult r = scratch.Load(record.data, RecordOrigin::Organizer, 0, 0);
    if (!r.ok()) {
        ShowStatus(QString::fromStdString(r.message));
        return false;
    }
    // A new B starts a new morph: A is forgotten and the slider goes back to 0. Its signals are
    // blocked, or MorphMoved would answer the move with a blend and an undo step. UpdateControls
    // then refreshes the percentage that MorphMoved would have set.
    patchB_ = scratch.Image();
    morphA_.reset();
    QSignalBlocker quiet(sldMorph_);
    sldMorph_->setValue(0);
    UpdateControls();
    ShowStatus(tr("Move the slider to blend toward B"));
    return true;
}

// Redraws the grid from the climb's current generation. It must run when the generation, the
// parents or the editor's patch change, since each picture is a comparison with that patch. A
// button without a candidate is disabled and skipped.
void VariationsPanel::ShowGeneration() {
    const Generation& gen = Climb().Current();
    // Against the editor's patch: the picture shows what Keep would change.
    const Bytes& origin = editor_.Model().Image();
    for (int k = 0; k < kGenerationSize; ++k) {
        CandidateButton* b = candidates_[static_cast<std::size_t>(k)];
        const bool there = k < static_cast<int>(gen.candidates.size());
        b->setEnabled(there);
        if (!there) {
            continue;
        }
        const Bytes& c = gen.candidates[static_cast<std::size_t>(k)];
        b->setIcon(QIcon(VariationChangePicture(origin, c, kPictureSize, palette())));
        const int changed = ChangedCount(origin, c);
        const bool parent = climb_->IsChosen(k);
        b->SetParent(parent);
        b->setChecked(k == current_);
        b->setText(parent ? tr("%1 parent").arg(k + 1) : QString::number(k + 1));
        b->setAccessibleName(tr("Candidate %1").arg(k + 1));
        b->setAccessibleDescription(tr("%n values changed", nullptr, changed) +
                                    (parent ? tr("; chosen as a parent") : QString()));
        b->setToolTip(tr("Candidate %1: %n values differ from the editor's patch (columns: "
                         "Common, EFX, tones 1-4; rows: waves, pitch, filter, amplifier, "
                         "envelopes, LFOs, controllers, output, the rest).\nClick or Space: hear "
                         "it. Right button or the menu key: choose it as a parent.",
                         nullptr, changed)
                          .arg(k + 1));
    }
    lblGeneration_->setText(
        tr("Generation %1: %2 of at most %3 parents chosen (right button or menu key)")
            .arg(Climb().Depth())
            .arg(gen.chosen.size())
            .arg(kMaxParents));
}

// Sets what can be used from current_, the chosen parents, the depth of the climb and patch B.
// Code that changes one of these has to call it afterwards.
void VariationsPanel::UpdateControls() {
    const bool hasB = !patchB_.empty();
    cmdNext_->setEnabled(!Climb().Current().chosen.empty());
    cmdBack_->setEnabled(Climb().Depth() > 1);
    cmdKeep_->setEnabled(current_ >= 0);
    cmdSave_->setEnabled(current_ >= 0);
    sldMorph_->setEnabled(hasB);
    cmdToward_->setEnabled(hasB);
    cmdAway_->setEnabled(hasB);
    lblPatchB_->setText(
        hasB ? tr("B: %1").arg(ImageName(patchB_))
             : tr("Drop a patch here for B: from the library, the organizer, the bank viewer or "
                  "an editor"));
    // Whole per cent, rounded down, so "100 %" appears at the very last step and not before.
    lblMorph_->setText(QStringLiteral("%1 %").arg(sldMorph_->value() * 100 / kMorphSteps));
}

void VariationsPanel::UpdateCaption() {
    setWindowTitle(tr("Variations #%1: %2")
                       .arg(editor_.ViewerNumber())
                       .arg(QString::fromLatin1(editor_.Model().TrimmedName().c_str())));
}

void VariationsPanel::ShowStatus(const QString& text) {
    lblStatus_->setText(text);
}

// Runs at each change of the editor's patch, the panel's own included. For its own changes it
// stops after the caption and the pictures; for others it also brings the morph and the instrument
// back in step.
void VariationsPanel::EditorChanged() {
    UpdateCaption();
    // While the slider moves, the patch changes at each step; the whole grid isn't compared and
    // painted again each time.
    if (gestureKey_ == 0) {
        ShowGeneration(); // the pictures compare with the editor's patch
    }
    if (putting_) {
        return;
    }
    // Edited elsewhere (a value, undo, a drop): the next morph starts from the editor's patch.
    morphA_.reset();
    // Position 0 stands for the patch as just edited. The signals are blocked, or the move would
    // put a blend over the edit. During a gesture the slider is left where the hand holds it.
    if (gestureKey_ == 0) {
        QSignalBlocker quiet(sldMorph_);
        sldMorph_->setValue(0);
    }
    // A morph still being sent now aims at the edited patch, so its tail doesn't end on values the
    // editor no longer shows.
    if (sender_ && !sender_->Done()) {
        sender_->SetTarget(editor_.Model().Image());
    }
    if (auditioned_ && editor_.Linked() && host_.Midi().SelectedOutput() >= 0) {
        // The editor sent only what it changed; the instrument held a candidate.
        editor_.SendImageLinked();
        auditioned_ = false;
        heard_.clear();
    }
    UpdateControls();
}

// Opens a gesture, from the mouse, a knob or MorphMoved itself. Without a B, or with a gesture
// already open, it does nothing, so a second call can't split an undo step.
void VariationsPanel::MorphPressed() {
    if (patchB_.empty() || gestureKey_ != 0) {
        return;
    }
    // A key other than 0 also means that a gesture is open. Each gesture gets the next number,
    // 16777217 first, so its moves merge with one another but not with those of the gesture
    // before.
    gestureKey_ = kMorphKeyBase + ++gestures_;
    // A is kept from one gesture to the next until something else changes the patch. After a move
    // to 60 % and a release, the slider can still go back to 0 and give the original patch.
    if (!morphA_) {
        morphA_ = editor_.Model().Image();
    }
    // A sender is made for a linked editor with an output selected; otherwise the morph changes
    // the editor's patch without this paced sending.
    if (editor_.Linked() && host_.Midi().SelectedOutput() >= 0 && MorphSent()) {
        // What the instrument holds now: the sender sends only what differs from it.
        sender_ = std::make_unique<MorphSender>(auditioned_ ? heard_ : editor_.Model().Image(),
                                                kMidiWireBytesPerSecond);
        auditioned_ = false;
        heard_.clear();
    }
}

// Runs for each change of the slider, whether by drag, key or knob: it blends, puts the result
// into the editor and hands the new target to the sender.
void VariationsPanel::MorphMoved(int position) {
    lblMorph_->setText(QStringLiteral("%1 %").arg(position * 100 / kMorphSteps));
    if (patchB_.empty()) {
        return;
    }
    const bool ownGesture = gestureKey_ == 0; // a key or a click on the groove: one step
    if (ownGesture) {
        MorphPressed();
    }
    // Blended from the fixed A and not from the last result, so rounding doesn't add up and a
    // position gives the same patch whichever way it was reached. The cast matters: whole-number
    // division would give 0 up to the last step.
    const Bytes blend = BlendPatches(*morphA_, patchB_, double(position) / kMorphSteps);
    // Without this mark EditorChanged would forget morphA_ in the middle of the gesture. The last
    // argument is false because the editor must not send the values itself; the sender does it at
    // a pace the wire can take.
    putting_ = true;
    editor_.PutVariation(VariationState(editor_.Model().State(), blend), tr("Morph"), gestureKey_,
                         false);
    putting_ = false;
    if (sender_) {
        // Just the newest target counts. Positions the wire had no time for are passed over
        // instead of queueing up behind the slider.
        sender_->SetTarget(editor_.Model().Image());
        PumpMorph();
    }
    if (ownGesture) {
        MorphReleased();
    }
}

// Closes the undo step. The sender isn't dropped, so the instrument still reaches the final
// position through the timer. A call without an open gesture does nothing, which the other callers
// rely on.
void VariationsPanel::MorphReleased() {
    if (gestureKey_ == 0) {
        return;
    }
    editor_.EndVariation();
    gestureKey_ = 0;
    PumpMorph();
}

// Sends what the sender hands out for this moment and leaves the rest to the timer. It is called
// at each move, on release and on each tick.
void VariationsPanel::PumpMorph() {
    if (!sender_) {
        tmrMorph_->stop();
        return;
    }
    // Milliseconds with their fraction: 1,500,000 ns are 1.5. The clock runs from the panel's
    // creation and doesn't jump with the system time.
    const double now = double(clock_.nsecsElapsed()) / 1e6;
    const std::vector<MorphItem> items = sender_->Take(now);
    if (!items.empty()) {
        editor_.SendMessagesLinked(MorphMessages(editor_.Model(), items));
    }
    // A timer that is already running is left alone: start() would begin its interval afresh, and
    // a quick run of slider moves could keep putting off the tick.
    if (sender_->Done()) {
        tmrMorph_->stop();
    } else if (!tmrMorph_->isActive()) {
        tmrMorph_->start();
    }
}

void VariationsPanel::LearnMorphKnob() {
    host_.Knobs().Learn(this, kMorphParam, tr("Morph").toStdString());
    ShowStatus(tr("Move a knob for the morph"));
}

// Channels count from 0 inside and from 1 on screen, so channel 0 shows as Ch.1. Without a mapping
// the prompt of LearnMorphKnob is cleared.
void VariationsPanel::LearnEnded(const std::optional<ControllerMapping>& mapping) {
    ShowStatus(mapping ? tr("The morph answers to CC %1, Ch.%2")
                             .arg(mapping->controller)
                             .arg(mapping->channel + 1)
                       : QString());
}

// Returns whether the panel took the turn. The gesture number tells one turning of the knob from
// the next; a new number closes the old undo step and opens another.
bool VariationsPanel::TurnKnob(const MappedParam& param, int position, int gesture) {
    if (param != kMorphParam || patchB_.empty()) {
        return false;
    }
    if (knobGesture_ != gesture) {
        // A gesture is open but not from a knob, so the slider is being held. The turn is refused,
        // or the two would pull the slider back and forth within one undo step.
        if (gestureKey_ != 0 && knobGesture_ == 0) {
            return false; // the mouse holds the slider
        }
        MorphReleased(); // the knob's last gesture, if one is still open
        // MorphPressed comes before the slider is set, so that MorphMoved finds the gesture open
        // and all turns with this number share one undo step.
        knobGesture_ = gesture;
        MorphPressed();
    }
    // As a drag of the slider: the editor follows, a linked instrument is paced there.
    sldMorph_->setValue(KnobValue(position, 0, kMorphSteps));
    return true;
}

// A late end of a gesture that another has already replaced is ignored, so it can't close the
// newer one. 0 stands for no knob gesture.
void VariationsPanel::KnobGestureEnded(int gesture) {
    if (gesture != knobGesture_ || knobGesture_ == 0) {
        return;
    }
    knobGesture_ = 0;
    MorphReleased(); // one knob gesture, one undo step
}

// The panel is registered with the knobs while it is shown; hideEvent takes it out again.
void VariationsPanel::showEvent(QShowEvent* event) {
    host_.Knobs().Register(this);
    QWidget::showEvent(event);
}

void VariationsPanel::hideEvent(QHideEvent* event) {
    host_.Knobs().Unregister(this);
    // Once unregistered the panel can't count on KnobGestureEnded, so an open knob gesture is
    // closed here. Left open, it would keep MorphPressed from starting another.
    if (knobGesture_ != 0) {
        knobGesture_ = 0;
        MorphReleased();
    }
    QWidget::hideEvent(event);
}

void VariationsPanel::changeEvent(QEvent* event) {
    // The event comes when the window gains and when it loses activation; isActiveWindow picks out
    // the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        host_.Knobs().Raise(this);
    }
    QWidget::changeEvent(event);
}

// Stops the paced sending before something else goes to the instrument. A sender that is done is
// left in place until the next linked gesture replaces it.
void VariationsPanel::StopMorph() {
    tmrMorph_->stop();
    if (sender_ && !sender_->Done()) {
        // Whatever comes next sends the whole patch; the tail is not needed.
        sender_.reset();
    }
}

// Both the dragged data and the session's record must be a patch: the kind comes from the drag,
// but dropEvent takes the content from the record.
bool VariationsPanel::DropAccepted(const QMimeData* mime) const {
    const auto kind = TransferKindOf(mime);
    return kind && *kind == AreaPatch && host_.SharedSession().Record().kind == AreaPatch;
}

void VariationsPanel::dragEnterEvent(QDragEnterEvent* event) {
    if (DropAccepted(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void VariationsPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (DropAccepted(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void VariationsPanel::dropEvent(QDropEvent* event) {
    // Tested once more at the drop itself, because the record that is about to be read belongs to
    // the shared session and not to the drag.
    if (!DropAccepted(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    (void)TakePatchB(host_.SharedSession().Record());
}

// Leaves things in order before the panel is hidden: the test note is ended, an open gesture
// becomes a finished undo step, and a linked instrument that still holds a candidate gets the
// editor's patch back.
void VariationsPanel::closeEvent(QCloseEvent* event) {
    editor_.PlayTest(false);
    if (gestureKey_ != 0) {
        MorphReleased();
    }
    if (auditioned_ && editor_.Linked() && host_.Midi().SelectedOutput() >= 0) {
        // The instrument goes back to the editor's patch.
        editor_.SendImageLinked();
        auditioned_ = false;
        heard_.clear();
    }
    QWidget::closeEvent(event);
}

// Moves the focus one cell without wrapping. From index 5 (row 1, column 1) a step right gives 6;
// from 3 it would be column 4, and from 12 a step down would be index 16, so both leave the focus
// where it is.
void VariationsPanel::MoveFocus(int from, int dx, int dy) {
    const int row = from / kGridColumns + dy;
    const int column = from % kGridColumns + dx;
    if (row < 0 || column < 0 || column >= kGridColumns ||
        row * kGridColumns + column >= kGenerationSize) {
        return;
    }
    candidates_[static_cast<std::size_t>(row * kGridColumns + column)]->setFocus(
        Qt::OtherFocusReason);
}

// Watches two kinds of object: the editor, for being hidden, and the candidate buttons, for the
// arrow keys.
bool VariationsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &editor_ && event->type() == QEvent::Hide && isVisible()) {
        close(); // the panel goes with its editor
        // False lets the editor handle its own hide event as usual.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        if (auto* b = qobject_cast<CandidateButton*>(watched)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int dx = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
            const int dy = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
            if (dx != 0 || dy != 0) {
                MoveFocus(b->Index(), dx, dy);
                // The key is used up even at the edge of the grid. Passed on, it would reach the
                // button's own handling of arrow keys, which moves the focus in its own way.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvex
