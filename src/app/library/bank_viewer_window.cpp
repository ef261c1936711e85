// The bank viewer window: the drawn surface, the selection label, the column scroll bar, the
// patch menu, drags and double clicks.
#include "app/library/bank_viewer_window.h"

#include "app/common/busy_pointer.h"
#include "app/common/editor_host.h"
#include "app/common/widgets.h"
#include "engine/sysex/roland.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

namespace {

// The record's part field of a drag from the viewer (the organizer's grids use 1 and 2).
constexpr int kViewerPart = 3;
// Rows the window shows when it opens.
constexpr int kOpeningRows = 16;
// The opening width holds this many cells unless the caption needs more, in which case
// BuildControls takes the caption's width.
constexpr int kOpeningColumns = 4;

} // namespace

// The surface keeps a reference, so the list must outlive its use here. The window assigns a new
// bank to the same list object, and the next paint reads it from there.
BankSurface::BankSurface(const BankViewerList& list, QWidget* parent)
    : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("picPat"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// Takes a copy of the layout and asks for a repaint. Size and position stay with the window's
// LayOut and its scroll bar.
void BankSurface::SetLayout(const ViewerLayout& layout) {
    layout_ = layout;
    update();
}

// The accessible name contains the selected entry, so a moved selection counts as a changed name.
void BankSurface::SelectionShown() {
    AccessibleChanged(this, QAccessible::NameChanged);
}

// An empty list is answered first, because there would be no selected entry to read the text of.
QString BankSurface::AccessibleText(QAccessible::Text which) const {
    if (which == QAccessible::Name) {
        return list_.Count() == 0
                   ? tr("Patch bank")
                   : tr("Patch bank: %1")
                         .arg(QString::fromStdString(list_.EntryText(list_.Selected())).trimmed());
    }
    if (which == QAccessible::Description) {
        return tr("The arrow keys, Home and End choose a patch; Enter opens it in a patch editor");
    }
    return {};
}

// Draws the plain entries only. The selected one is covered by lblSelect_, a child label, so
// moving the selection needs no drawing code here.
void BankSurface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm = fontMetrics();
    const QRect dirty = event->rect();
    for (int k = 0; k < list_.Count(); ++k) {
        const QRect cell(layout_.EntryX(k), layout_.EntryY(k), layout_.cellWidth,
                         layout_.cellHeight);
        // Scrolling and small exposures touch few cells, and the others are skipped before their
        // text is built.
        if (!cell.intersects(dirty)) {
            continue;
        }
        // drawText takes the baseline, so the ascent is added to the top of the cell.
        p.drawText(cell.x(), cell.y() + fm.ascent(), QString::fromStdString(list_.EntryText(k)));
    }
}

void BankSurface::mousePressEvent(QMouseEvent* event) {
    emit pressed(event->position().toPoint(), event->button());
    event->accept();
}

void BankSurface::mouseMoveEvent(QMouseEvent* event) {
    emit moved(event->position().toPoint());
    event->accept();
}

void BankSurface::mouseReleaseEvent(QMouseEvent* event) {
    emit released();
    event->accept();
}

// The base class would handle a double click as another press. Without that call no second pressed
// signal goes out, and the window arms no drag for it.
void BankSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked(event->position().toPoint());
    }
    event->accept();
}

// Returns early when the buffer holds no patch bank or the list comes out empty. Then no controls
// exist and showable_ stays false, so a caller must ask Showable() before showing the window.
BankViewerWindow::BankViewerWindow(EditorHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host) {
    setObjectName(QStringLiteral("frmPatBnkVu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(kBankViewerCaption));
    const SysExBuffer& buffer = host_.SharedSession().Buffer();
    int model = 0;
    if (IdentifyDumpArea(buffer.Size(), model) != AreaPatchBank) {
        return; // nothing to show: the window stays hidden
    }
    {
        BusyPointer busy;
        list_ = BankViewerList(buffer.Data());
    }
    showable_ = list_.Count() > 0;
    if (!showable_) {
        return;
    }
    if (QWidget* main = host_.MainWidget()) {
        setWindowIcon(main->windowIcon());
    }
    // The names line up in columns in a fixed-pitch font.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Must follow the font, since the cell size is measured from it.
    BuildControls();
    host_.PlaceWindow(Placement::Below, this);
    // The main window says when the buffer changed, whoever changed it.
    if (QWidget* main = host_.MainWidget();
        main != nullptr && main->metaObject()->indexOfSignal("bufferShown()") >= 0) {
        // The main window is known here only as a QWidget, so the signal is connected by name. The
        // lookup before it keeps Qt from warning about a widget without that signal.
        connect(main, SIGNAL(bufferShown()), this, SLOT(FollowBuffer()));
    }
}

// Fills the existing list object again instead of replacing it, because the surface holds a
// reference to it.
void BankViewerWindow::FollowBuffer() {
    const SysExBuffer& buffer = host_.SharedSession().Buffer();
    int model = 0;
    if (IdentifyDumpArea(buffer.Size(), model) != AreaPatchBank) {
        close(); // what it showed is gone from the buffer
        return;
    }
    {
        BusyPointer busy;
        list_ = BankViewerList(buffer.Data());
    }
    // A new bank starts at its first column. LayOut comes after this and sets the new range and
    // the surface's position.
    hscList_->setValue(0);
    LayOut();
    picPat_->update();
}

BankViewerWindow::~BankViewerWindow() = default;

// Measures the cell, then creates the surface, the label, the scroll bar and the menu, connects
// them, and sizes the window last, when the scroll bar's height is known.
void BankViewerWindow::BuildControls() {
    const QFontMetrics fm = fontMetrics();
    // At least one pixel each way, because ScrollToSelected divides by the width.
    cellWidth_ = std::max(1, fm.horizontalAdvance(QString::fromLatin1(kViewerCellWidthText)));
    cellHeight_ = std::max(1, fm.height());

    picArea_ = new QWidget(this);
    picArea_->setObjectName(QStringLiteral("picArea"));
    picArea_->setAutoFillBackground(true);
    picArea_->setBackgroundRole(QPalette::Base);
    // The surface is a child of picArea_ but in no layout. It can therefore be wider than the
    // visible part, which clips it, and be moved to scroll.
    picPat_ = new BankSurface(list_, picArea_);

    lblSelect_ = MakeLabel(picPat_, "lblSelect", "");
    // With a buddy the label takes "&&" for one "&", as the selection text is written for.
    lblSelect_->setBuddy(picPat_);
    // The label lies over the selected entry. Presses and drags there must reach the surface
    // below, which reports them.
    lblSelect_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblSelect_->setAutoFillBackground(true);
    lblSelect_->setBackgroundRole(QPalette::Highlight);
    lblSelect_->setForegroundRole(QPalette::HighlightedText);
    lblSelect_->setContentsMargins(0, 0, 0, 0);
    lblSelect_->setIndent(0);
    lblSelect_->setMargin(0);
    lblSelect_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblSelect_->setFixedSize(cellWidth_, cellHeight_);

    hscList_ = MakeNamed<QScrollBar>("hscList", Qt::Horizontal, this);
    hscList_->setAccessibleName(tr("Bank columns"));
    // The scroll bar never keeps the focus: the surface has it.
    hscList_->setFocusPolicy(Qt::NoFocus);
    hscList_->setSingleStep(1);
    hscList_->setPageStep(1);
    hscList_->setFixedHeight(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The bar counts columns, and ScrollOffset turns its value into the pixels the surface moves
    // to the left.
    connect(hscList_, &QScrollBar::valueChanged, this,
            [this](int value) { picPat_->move(-layout_.ScrollOffset(value), 0); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picArea_, 1);
    layout->addWidget(hscList_);

    mnusPat_ = MakeNamed<QMenu>("mnusPat", this);
    mnuPat_ = mnusPat_->addAction(QString::fromLatin1(kSendAsTemp));
    mnuPat_->setObjectName(QStringLiteral("mnuPat_0"));
    connect(mnuPat_, &QAction::triggered, this, [this] { SendAsTemp(); });

    connect(picPat_, &BankSurface::pressed, this, &BankViewerWindow::OnPress);
    connect(picPat_, &BankSurface::moved, this, &BankViewerWindow::OnMove);
    connect(picPat_, &BankSurface::released, this, [this] { pressArmed_ = false; });
    // Selects first, because OpenSelected works on the selection and not on a position.
    connect(picPat_, &BankSurface::doubleClicked, this, [this](const QPoint& pos) {
        SelectAt(pos);
        OpenSelected();
    });
    // The surface has the focus, so its keys are caught by eventFilter.
    picPat_->installEventFilter(this);

    // A few columns wide at first, and never so narrow that the title bar cuts the caption.
    setMinimumSize(cellWidth_, 2 * cellHeight_ + hscList_->height());
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    const int captionWidth = title.horizontalAdvance(windowTitle()) + 160; // the title buttons
    // With cells 100 pixels wide and a caption of 300, the width is the larger of 400 and 460, so
    // 460.
    resize(std::max(kOpeningColumns * cellWidth_, captionWidth),
           kOpeningRows * cellHeight_ + hscList_->height());
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is worked
    // out here for use before that.
    LayOut();
}

void BankViewerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

// Recomputes everything that depends on the height: the rows in a column, the surface's size, the
// scroll range and the label's place. Called after a resize and after a new list.
void BankViewerWindow::LayOut() {
    // Resize events can come before the controls exist, or to a window that never built them.
    if (picPat_ == nullptr) {
        return;
    }
    // Before the first showing picArea_ may not have its height from the layout yet, so the
    // window's height less the scroll bar is considered too.
    const int available = std::max(picArea_->height(), height() - hscList_->height());
    layout_ = ViewerLayout::For(list_.Count(), available, cellWidth_, cellHeight_);
    picPat_->SetLayout(layout_);
    picPat_->resize(layout_.SurfaceWidth(), std::max(available, layout_.rows * cellHeight_));
    hscList_->setMaximum(layout_.ScrollMaximum());
    // A column's offset can change while the bar's value does not, and then valueChanged stays
    // silent. The surface is therefore moved here as well.
    picPat_->move(-layout_.ScrollOffset(hscList_->value()), 0);
    PlaceSelection();
}

// Moves the label to the selected entry, gives it that entry's text and tells screen readers. Both
// Select and LayOut end here, so the label follows a changed selection and a changed layout.
void BankViewerWindow::PlaceSelection() {
    const int k = list_.Selected();
    lblSelect_->move(layout_.EntryX(k), layout_.EntryY(k));
    lblSelect_->setText(QString::fromStdString(list_.SelectionText(k)));
    lblSelect_->show();
    lblSelect_->raise();
    picPat_->SelectionShown();
}

void BankViewerWindow::Select(int entry) {
    if (list_.Count() == 0) {
        return;
    }
    // Out-of-range entries are clamped, which lets the key handler pass them on: with 16 rows,
    // Left from entry 5 asks for -11 and selects 0.
    list_.Select(std::clamp(entry, 0, list_.Last()));
    PlaceSelection();
}

// A negative entry means that the point hits none, and the selection stays as it was.
void BankViewerWindow::SelectAt(const QPoint& pos) {
    const int entry = layout_.EntryAt(pos.x(), pos.y(), list_.Last());
    if (entry >= 0) {
        Select(entry);
    }
}

// Scrolls no further than needed. With 16 rows, entry 70 is in column 4; with three whole columns
// visible from column 0, the bar goes to 4 - 3 + 1 = 2, and columns 2 to 4 show.
void BankViewerWindow::ScrollToSelected() {
    const int column = list_.Selected() / std::max(1, layout_.rows);
    const int visible = std::max(1, picArea_->width() / cellWidth_);
    if (column < hscList_->value()) {
        hscList_->setValue(column);
    } else if (column >= hscList_->value() + visible) {
        hscList_->setValue(column - visible + 1);
    }
}

void BankViewerWindow::OnPress(const QPoint& pos, Qt::MouseButton button) {
    picPat_->setFocus(Qt::MouseFocusReason);
    SelectAt(pos);
    pressArmed_ = false;
    const bool full = list_.HasPatch(list_.Selected());
    if (button == Qt::LeftButton && full) {
        // The drag starts once the pointer moves, so that a double click still opens the patch.
        pressArmed_ = true;
        pressPos_ = pos;
    } else if (button == Qt::RightButton) {
        // The menu opens on an empty slot too, but its entry is then disabled.
        mnuPat_->setEnabled(full);
        mnusPat_->popup(picPat_->mapToGlobal(pos));
    }
}

void BankViewerWindow::OnMove(const QPoint& pos) {
    if (pressArmed_ && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before the drag starts, so one press gives at most one drag.
        pressArmed_ = false;
        StartDrag();
    }
}

// Overwrites the session's shared record with the selected patch. Callers check HasPatch first.
void BankViewerWindow::FillRecord(RecordOrigin origin, int part) {
    Session& session = host_.SharedSession();
    session.Record() = RecordBuilder(origin, this, AreaPatch, list_.Image(list_.Selected()))
                           .Part(part)
                           .Channel(session.Channel().tx);
}

void BankViewerWindow::StartDrag() {
    if (!list_.HasPatch(list_.Selected())) {
        return;
    }
    // The record goes first: startDrag is given only the source widget and the kind, not the
    // patch.
    FillRecord(RecordOrigin::BankViewerDrag, kViewerPart);
    if (startDrag) {
        startDrag(picPat_, AreaPatch);
    }
}

void BankViewerWindow::OpenSelected() {
    if (!list_.HasPatch(list_.Selected())) {
        return;
    }
    // OpenEditorFor takes no arguments, so the patch has to be in the shared record before the
    // call.
    FillRecord(RecordOrigin::Organizer, 0);
    (void)host_.OpenEditorFor();
}

void BankViewerWindow::SendAsTemp() {
    const int k = list_.Selected();
    Session& session = host_.SharedSession();
    // Nothing is sent for an empty slot, while the session is not idle, or without a chosen MIDI
    // output, which a negative number stands for.
    if (!list_.HasPatch(k) || !session.Idle() || host_.Midi().SelectedOutput() < 0) {
        return;
    }
    const Bytes dump = BuildPatchDump(session.Configuration().sysExHeader, 0, list_.Image(k));
    // The edit mode changes only when SendLong returns 0. After any other result it is left alone.
    if (host_.Midi().SendLong(dump) == 0) {
        host_.SelectEditMode(EditMode::Patch);
    }
}

void BankViewerWindow::keyPressEvent(QKeyEvent* event) {
    if (list_.Count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int k = list_.Selected();
    // Entries run down the columns, so Left and Right step by one column's rows: with 16 rows,
    // Right goes from entry 20 to 36.
    const int rows = std::max(1, layout_.rows);
    int next = k;
    switch (event->key()) {
    case Qt::Key_Up:
        next = k - 1;
        break;
    case Qt::Key_Down:
        next = k + 1;
        break;
    case Qt::Key_Left:
        next = k - rows;
        break;
    case Qt::Key_Right:
        next = k + rows;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = list_.Last();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenSelected();
        return;
    case Qt::Key_Menu:
        mnuPat_->setEnabled(list_.HasPatch(k));
        // A key press has no pointer position, so the menu opens just below the selected entry.
        mnusPat_->popup(lblSelect_->mapToGlobal(QPoint(0, cellHeight_)));
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    Select(next);
    ScrollToSelected();
}

bool BankViewerWindow::eventFilter(QObject* watched, QEvent* event) {
    // The surface's keys are the window's.
    if (watched == picPat_ && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        // A key the window handled stops here. One it passed to QWidget is left ignored and goes
        // on to the surface.
        return event->isAccepted();
    }
    return QWidget::eventFilter(watched, event);
}

std::function<void()> BankViewerOpener(EditorHost& host) {
    // Copies of the returned function share this pointer, so each of them knows the window that is
    // open. QPointer turns null by itself once the user's closing has deleted it. The host is held
    // by reference and must outlive the function.
    auto window = std::make_shared<QPointer<BankViewerWindow>>();
    return [&host, window] {
        if (!window->isNull()) {
            (*window)->close(); // deleted on close; the new one reads the buffer as it is now
            // Deletion after close() is deferred, so the pointer would still name the old window.
            // It is cleared at once in case no new one follows.
            window->clear();
        }
        auto* w = new BankViewerWindow(host, host.MainWidget());
        if (!w->Showable()) {
            delete w;
            return;
        }
        *window = w;
        host.AddChildWindow(w);
        w->show();
        w->raise();
        w->activateWindow();
    };
}

} // namespace orvex
