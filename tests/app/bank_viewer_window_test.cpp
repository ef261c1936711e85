// The Patch Bank Viewer in the running program against the virtual JV-2080: opened by Viewer for
// a patch bank in the buffer, its newspaper layout and column scrolling, selecting by click, the
// ampersand in the selection label, drags into the organizer, double click and "Send as Temp".
#include "library_fixture.h"

#include <QImage>
#include <QLabel>

namespace orvex::testing {
namespace {

class BankViewerWindowTest : public LibraryTest {
protected:
    BankSurface* Surface(BankViewerWindow* v) { return Find<BankSurface>(v, "picPat"); }
    QLabel* Selection(BankViewerWindow* v) { return Find<QLabel>(v, "lblSelect"); }
    QScrollBar* Scroll(BankViewerWindow* v) { return Find<QScrollBar>(v, "hscList"); }
    // Resizes the window so the surface is `rows` cells high.
    void MakeRows(BankViewerWindow* v, int rows) {
        const int cell = v->Layout().cellHeight;
        v->resize(v->width() * 3, rows * cell + Scroll(v)->height() + cell / 2);
        QApplication::processEvents();
    }
    QPoint EntryCentre(BankViewerWindow* v, int entry) {
        const ViewerLayout& l = v->Layout();
        return {l.EntryX(entry) + l.cellWidth / 2, l.EntryY(entry) + l.cellHeight / 2};
    }
};

TEST_F(BankViewerWindowTest, ViewerOpensItForTheReceivedUserBank) {
    ReceiveUserBank();
    EXPECT_TRUE(Enabled(window, "cmdViewer"));
    BankViewerWindow* v = OpenViewer();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle().toStdString(), "Patch Bank Viewer");
    EXPECT_EQ(v->List().Count(), 128);
    // Several columns wide at first, and wider than its caption with the title buttons; the
    // label covers the first entry and carries its text.
    const ViewerLayout& l = v->Layout();
    EXPECT_GE(v->width(), 4 * l.cellWidth);
    EXPECT_GT(v->width(), QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                                  .horizontalAdvance(v->windowTitle()) +
                              100);
    EXPECT_GE(v->height(), 16 * l.cellHeight);
    EXPECT_EQ(l.cellWidth, v->fontMetrics().horizontalAdvance(" 128. OOOOOOOOOOOO "));
    EXPECT_EQ(Selection(v)->size(), QSize(l.cellWidth, l.cellHeight));
    EXPECT_EQ(Selection(v)->pos(), QPoint(0, 0));
    const std::string first = PatchName(session().Buffer().Data());
    EXPECT_EQ(Selection(v)->text().toStdString(), " 001. " + first);
    EXPECT_EQ(Scroll(v)->height(), v->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(v->windowIcon().cacheKey(), window->windowIcon().cacheKey());

    // It follows the buffer: another bank is shown at once; a single patch closes it.
    QPointer<BankViewerWindow> shown(v);
    SetBuffer(NamedBank(40));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(v->List().Count(), 40);
    EXPECT_EQ(Selection(v)->text().toStdString(), " 001. PATCH 001   ");
    SetBuffer(NamedBank(1));
    ASSERT_TRUE(WaitFor([&] { return shown.isNull() || !shown->isVisible(); }));
    SetBuffer(NamedBank(128));
    Click(window, "cmdViewer");
    v = Viewer();
    ASSERT_NE(v, nullptr);

    // Viewer again: the old window goes, a new one reads the buffer as it is now.
    QPointer<BankViewerWindow> old(v);
    Click(window, "cmdViewer");
    ASSERT_TRUE(WaitFor([&] { return old.isNull(); }));
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_TRUE(Viewer()->isVisible());
}

TEST_F(BankViewerWindowTest, NewspaperLayoutScrollsOneColumnAStep) {
    SetBuffer(NamedBank(128));
    BankViewerWindow* v = OpenViewer();
    ASSERT_NE(v, nullptr);
    MakeRows(v, 10);
    const ViewerLayout& l = v->Layout();
    EXPECT_EQ(l.rows, 10);
    EXPECT_EQ(l.columns, 13);
    EXPECT_EQ(Surface(v)->width(), 13 * l.cellWidth);
    EXPECT_EQ(Scroll(v)->maximum(), 12);
    EXPECT_EQ(Scroll(v)->singleStep(), 1);
    EXPECT_EQ(Scroll(v)->pageStep(), 1);
    // The last column holds 8 entries: entry 127 is its eighth row.
    EXPECT_EQ(l.EntryX(127), 12 * l.cellWidth);
    EXPECT_EQ(l.EntryY(127), 7 * l.cellHeight);
    Scroll(v)->setValue(3);
    EXPECT_EQ(Surface(v)->x(), -3 * l.cellWidth);
    // The scroll bar hands the focus on.
    EXPECT_EQ(Scroll(v)->focusPolicy(), Qt::NoFocus);

    // A click below the last entry of the last column selects the last patch.
    Scroll(v)->setValue(12);
    QTest::mouseClick(Surface(v), Qt::LeftButton, {},
                      QPoint(12 * l.cellWidth + 5, 9 * l.cellHeight + 2));
    EXPECT_EQ(v->List().Selected(), 127);
    EXPECT_EQ(Selection(v)->pos(), QPoint(12 * l.cellWidth, 7 * l.cellHeight));
    EXPECT_EQ(Selection(v)->text().toStdString(), " 128. PATCH 128   ");
    // Any other click selects the entry under it.
    QTest::mouseClick(Surface(v), Qt::LeftButton, {}, EntryCentre(v, 23));
    EXPECT_EQ(v->List().Selected(), 23);
    EXPECT_EQ(Selection(v)->text().toStdString(), " 024. PATCH 024   ");
    // The keys move the selection, a column at a time sideways.
    QTest::keyClick(Surface(v), Qt::Key_Right);
    EXPECT_EQ(v->List().Selected(), 33);
    QTest::keyClick(Surface(v), Qt::Key_Up);
    EXPECT_EQ(v->List().Selected(), 32);
}

TEST_F(BankViewerWindowTest, AnAmpersandIsShownAsWritten) {
    Bytes bank;
    Append(bank, NamedPatch("R&B Organ", ModelJV2080, 1, 1));
    Append(bank, NamedPatch("Plain", ModelJV2080, 2, 2));
    SetBuffer(bank);
    BankViewerWindow* v = OpenViewer();
    ASSERT_NE(v, nullptr);
    QLabel* label = Selection(v);
    EXPECT_EQ(label->text().toStdString(), " 001. R&&B Organ   ");
    // Drawn, the label looks like one showing the name literally.
    QLabel literal;
    literal.setTextFormat(Qt::PlainText);
    literal.setFont(label->font());
    literal.setPalette(label->palette());
    literal.setAutoFillBackground(true);
    literal.setBackgroundRole(label->backgroundRole());
    literal.setForegroundRole(label->foregroundRole());
    literal.setIndent(0);
    literal.setMargin(0);
    literal.setAlignment(label->alignment());
    literal.setFixedSize(label->size());
    literal.setText(QStringLiteral(" 001. R&B Organ   "));
    EXPECT_EQ(label->grab().toImage(), literal.grab().toImage());
}

TEST_F(BankViewerWindowTest, DragsDoubleClicksAndSendAsTempUseTheSelectedPatch) {
    std::vector<TransferRecord> opened;
    window->SetEditorFactory(PatchEditor, [&](EditorHost& host, int) {
        opened.push_back(host.SharedSession().Record());
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
    Bytes bank = NamedBank(20);
    // Slot 5 damaged on its way: one byte of its common message is a status byte.
    bank[4 * kPatchLength + 30] = 0x90;
    SetBuffer(bank);
    BankViewerWindow* v = OpenViewer();
    ASSERT_NE(v, nullptr);
    BankSurface* surface = Surface(v);

    // Drag of entry 3: origin 6, this window, the patch.
    const QPoint p = EntryCentre(v, 2);
    QTest::mousePress(surface, Qt::LeftButton, {}, p);
    QTest::mouseMove(surface, p + QPoint(0, QApplication::startDragDistance() + 3));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, p);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].kind, AreaPatch);
    const TransferRecord& record = session().Record();
    EXPECT_EQ(record.origin, RecordOrigin::BankViewerDrag);
    EXPECT_EQ(record.originWindow, v);
    EXPECT_EQ(record.kind, AreaPatch);
    EXPECT_EQ(record.channel, session().Channel().tx);
    EXPECT_EQ(record.data, v->List().Image(2));
    EXPECT_EQ(PatchName(record.data), "PATCH 003   ");
    // ...dropped on the organizer's destination: copied in.
    PatchOrganizer* org = OpenOrganizer();
    ASSERT_NE(org, nullptr);
    dialogs.answers = {true};
    ASSERT_TRUE(DropOnRow(Find<BankGrid>(org, "grdDst"), 40));
    EXPECT_EQ(org->Engine().Destination().Name(40), "PATCH 003   ");

    // Double click: a patch editor through the record, origin 3.
    QTest::mouseDClick(surface, Qt::LeftButton, {}, EntryCentre(v, 7));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].origin, RecordOrigin::Organizer);
    EXPECT_EQ(opened[0].originWindow, v);
    EXPECT_EQ(opened[0].part, 0);
    EXPECT_EQ(opened[0].kind, AreaPatch);
    EXPECT_EQ(PatchName(opened[0].data), "PATCH 008   ");

    // "Send as Temp" from the right button: the temporary patch, then patch mode.
    Choose(window, "lstEditMode", 1);
    QTest::mousePress(surface, Qt::RightButton, {}, EntryCentre(v, 9));
    EXPECT_TRUE(v->PatchMenu()->isVisible());
    EXPECT_TRUE(v->SendAsTempAction()->isEnabled());
    v->SendAsTempAction()->trigger();
    std::string temp;
    for (std::uint8_t i = 0; i < 12; ++i) {
        temp += static_cast<char>(MemoryByte({0x03, 0x00, 0x00, i}));
    }
    EXPECT_EQ(temp, "PATCH 010   ");
    EXPECT_EQ(Find<QComboBox>(window, "lstEditMode")->currentIndex(), 0);

    // The damaged slot is an empty entry: no drag, no editor, "Send as Temp" disabled.
    EXPECT_EQ(v->List().EntryText(4), " 005.             ");
    drags.clear();
    const QPoint e = EntryCentre(v, 4);
    QTest::mousePress(surface, Qt::LeftButton, {}, e);
    QTest::mouseMove(surface, e + QPoint(0, QApplication::startDragDistance() + 3));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, e);
    EXPECT_TRUE(drags.empty());
    EXPECT_EQ(v->List().Selected(), 4);
    QTest::mouseDClick(surface, Qt::LeftButton, {}, e);
    EXPECT_EQ(opened.size(), 1u);
    QTest::mousePress(surface, Qt::RightButton, {}, e);
    EXPECT_FALSE(v->SendAsTempAction()->isEnabled());
    v->PatchMenu()->hide();
    dialogs.answers = {true};
}

TEST_F(BankViewerWindowTest, StaysHiddenWithoutAPatchBankInTheBuffer) {
    const auto openWith = [&](const Bytes& bytes) {
        SetBuffer(bytes);
        BankViewerOpener (*window)();
        return Viewer();
    };
    EXPECT_EQ(openWith({}), nullptr);
    EXPECT_EQ(openWith(MakePerformance(ModelJV2080)), nullptr);
    EXPECT_EQ(openWith(Bytes(1000, 0x41)), nullptr);
    // A patch bank again: shown.
    BankViewerWindow* v = openWith(NamedBank(2));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->List().Count(), 2);
}

} // namespace
} // namespace orvex::testing
