// frmPatBnkVu, the Patch Bank Viewer: the patch bank in the buffer as a compact newspaper list
// of numbered names, to open in a patch editor, drag to another window or send as the
// temporary patch.
#pragma once

#include "app/common/accessibility.h"
#include "app/common/transfer_drag.h"
#include "app/editors/drag_pictures.h"
#include "engine/library/bank_viewer.h"
#include "engine/sysex/transfer.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QScrollBar;

namespace orvex {

class EditorHost;

// picPat: the drawn entries, as wide as all columns; the viewer moves it to scroll. A screen
// reader hears it as the patch bank with the selected patch.
class BankSurface : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    BankSurface(const BankViewerList& list, QWidget* parent);
    void SetLayout(const ViewerLayout& layout);
    // The selection moved: a screen reader says the new patch.
    void SelectionShown();

    QAccessible::Role AccessibleRole() const override { return QAccessible::List; }
    QString AccessibleText(QAccessible::Text which) const override;

signals:
    void pressed(const QPoint& pos, Qt::MouseButton button);
    void moved(const QPoint& pos);
    void released();
    void doubleClicked(const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    const BankViewerList& list_;
    ViewerLayout layout_;
};

class BankViewerWindow : public QWidget {
    Q_OBJECT
public:
    // The load handler: builds the list from the buffer when it holds a patch bank; otherwise
    // the window has nothing to show (Showable() is false) and is never shown.
    explicit BankViewerWindow(EditorHost& host, QWidget* parent = nullptr);
    ~BankViewerWindow() override;

    bool Showable() const { return showable_; }
    const BankViewerList& List() const { return list_; }
    const ViewerLayout& Layout() const { return layout_; }
    QMenu* PatchMenu() const { return mnusPat_; }
    QAction* SendAsTempAction() const { return mnuPat_; }

    // Selects the entry a press at `pos` of the surface hits, as a click does.
    void SelectAt(const QPoint& pos);
    void Select(int entry);
    // The buffer changed: a patch bank is shown anew, anything else closes the window.
    Q_SLOT void FollowBuffer();
    // "Send as Temp" on the selected patch.
    void SendAsTemp();
    // A double click: the selected patch in a new patch editor.
    void OpenSelected();

    // Starts a drag of the filled record; Qt's drag by default, replaced by tests.
    std::function<void(QWidget* source, DumpArea kind)> startDrag = StartRecordDrag;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LayOut();
    void PlaceSelection();
    void OnPress(const QPoint& pos, Qt::MouseButton button);
    void OnMove(const QPoint& pos);
    void StartDrag();
    void FillRecord(RecordOrigin origin, int part);
    void ScrollToSelected();

    EditorHost& host_;
    BankViewerList list_;
    ViewerLayout layout_;
    bool showable_ = false;
    int cellWidth_ = 1;
    int cellHeight_ = 1;
    bool pressArmed_ = false;
    QPoint pressPos_;

    QWidget* picArea_ = nullptr; // the visible part of the surface
    BankSurface* picPat_ = nullptr;
    QLabel* lblSelect_ = nullptr;
    QScrollBar* hscList_ = nullptr;
    QMenu* mnusPat_ = nullptr;
    QAction* mnuPat_ = nullptr;
};

// The main window's Viewer for a patch bank: closes an open bank viewer and opens it anew, so
// it shows the buffer as it is now; nothing opens when the buffer holds no patch bank.
std::function<void()> BankViewerOpener(EditorHost& host);

} // namespace orvex
