// The shared app layer: the transfer drag's MIME data and pictures, the desktop drop helper, and
// the owner scope of the dialogs.
#include "app/common/transfer_drag.h"
#include "app/common/window_dialogs.h"
#include "app_fixture.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace orvex::testing {
namespace {

// Checks the helpers on objects built in each test, so no main window or real drag is needed. The
// drag tests go both ways: MIME data made for a kind reads back as that kind, while foreign,
// malformed or null data gives none. The drop and owner tests then check which of several
// candidates wins.
TEST(TransferDrag, ADragOfOursNamesItsKindAndOthersNameNone) {
    for (DumpArea kind : {AreaPatch, AreaPerformance, AreaRhythmNote, AreaRhythmBank}) {
        const std::unique_ptr<QMimeData> mime(MakeTransferMimeData(kind));
        EXPECT_EQ(TransferKindOf(mime.get()), kind) << kind;
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.syx"))});
    EXPECT_FALSE(TransferKindOf(&files));
    // The right MIME type is not enough, since the payload is checked too: "patch" and "99" both
    // give no kind.
    QMimeData bad;
    bad.setData(QString::fromLatin1(kTransferMimeType), "patch");
    EXPECT_FALSE(TransferKindOf(&bad));
    bad.setData(QString::fromLatin1(kTransferMimeType), "99");
    EXPECT_FALSE(TransferKindOf(&bad));
    EXPECT_FALSE(TransferKindOf(nullptr));
}

TEST(TransferDrag, EachEditorKindHasItsOwnPicture) {
    const QImage patch = TransferDragPicture(PatchEditor).toImage();
    const QImage perf = TransferDragPicture(PerformanceEditor).toImage();
    const QImage rhythm = TransferDragPicture(RhythmEditor).toImage();
    ASSERT_FALSE(patch.isNull());
    EXPECT_NE(patch, perf);
    EXPECT_NE(perf, rhythm);
    EXPECT_NE(patch, rhythm);
    EXPECT_TRUE(TransferDragPicture(NoEditor).isNull());
}

TEST(DropHelpers, TheFirstLocalFileIsTaken) {
    QMimeData mime;
    // The web address comes first but is skipped, and the search ends at the first local entry, so
    // second.syx is never the result.
    mime.setUrls({QUrl(QStringLiteral("http://localhost/x.syx")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/first.syx")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/second.syx"))});
    EXPECT_EQ(FirstLocalFile(&mime), std::optional<std::string>("/tmp/first.syx"));
    QMimeData text;
    text.setText(QStringLiteral("/tmp/first.syx"));
    EXPECT_FALSE(FirstLocalFile(&text));
}

TEST(DialogOwnerScope, OpensOverTheWindowAndGivesTheOwnerBack) {
    ScriptedWindowDialogs dialogs;
    QWidget main, tool;
    dialogs.SetOwner(&main);
    {
        const DialogOwnerScope scope(dialogs, &tool);
        dialogs.ShowMessage("inside");
        {
            // Null is an owner like any other here, and leaving this scope must bring back the
            // tool window, not the main one.
            const DialogOwnerScope nested(dialogs, nullptr);
            EXPECT_EQ(dialogs.Owner(), nullptr);
        }
        EXPECT_EQ(dialogs.Owner(), &tool);
    }
    dialogs.ShowMessage("after");
    // The fixture notes the owner at each message, so the second entry proves that the outer scope
    // restored the main window.
    EXPECT_EQ(dialogs.owners, (std::vector<QWidget*>{&tool, &main}));
}

} // namespace
} // namespace orvex::testing
