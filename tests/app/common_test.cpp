// The shared app layer: the transfer drag's MIME data and pictures, the desktop drop helper, and
// the owner scope of the dialogs.
#include "app/common/transfer_drag.h"
#include "app/common/window_dialogs.h"
#include "app/editors/drag_pictures.h"
#include "app_fixture.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace orvex::testing {
namespace {

// The kind has to survive the trip through the MIME data: what MakeTransferMimeData writes,
// TransferKindOf must read back as the same DumpArea.
TEST(TransferDrag, ADragOfOursNamesItsKindAndOthersNameNone) {
    for (DumpArea kind : {AreaPatch, AreaPerformance, AreaRhythmNote, AreaRhythmBank}) {
        const std::unique_ptr<QMimeData> mime(MakeTransferMimeData(kind));
        EXPECT_EQ(TransferKindOf(mime.get()), kind) << kind;
    }
    QMimeData files;
    // A file drag carries URLs but no entry of the transfer type, so it yields no kind.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.syx"))});
    EXPECT_FALSE(TransferKindOf(&files));
    QMimeData bad;
    // The right MIME type alone is not enough: "patch" is not a number, and "99" below, which
    // replaces it under the same type, is one but still yields no kind.
    bad.setData(QString::fromLatin1(kTransferMimeType), "patch");
    EXPECT_FALSE(TransferKindOf(&bad));
    bad.setData(QString::fromLatin1(kTransferMimeType), "99");
    EXPECT_FALSE(TransferKindOf(&bad));
    EXPECT_FALSE(TransferKindOf(nullptr));
}

// Several kinds share one pair: a single patch and a patch bank both give DragPatch and DropPatch.
// The pair's first picture is the drag, its second the drop.
TEST(TransferDrag, EveryPayloadDragsWithThePicturesOfTheEditorThatShowsIt) {
    using P = DragPicture;
    const struct {
        DumpArea kind;
        P drag, drop;
    } cases[] = {
        {AreaPatch, P::DragPatch, P::DropPatch},        {AreaPatchBank, P::DragPatch, P::DropPatch},
        {AreaPatchTone, P::DragTone, P::DropTone},      {AreaPerformance, P::DragPerf, P::DropPerf},
        {AreaPerfParts, P::DragPerf, P::DropPerf},      {AreaPerfBank, P::DragPerf, P::DropPerf},
        {AreaPerfPart, P::DragPart, P::DropPart},       {AreaRhythm, P::DragRhythm, P::DropRhythm},
        {AreaRhythmBank, P::DragRhythm, P::DropRhythm},
    };
    for (const auto& c : cases) {
        const auto pictures = DragPicturesOf(c.kind);
        // Must stop the test here, since the next lines dereference the optional.
        ASSERT_TRUE(pictures.has_value()) << c.kind;
        EXPECT_EQ(pictures->first, c.drag) << c.kind;
        EXPECT_EQ(pictures->second, c.drop) << c.kind;
    }
    EXPECT_FALSE(DragPicturesOf(AreaSystem)) << "no editor shows it: Qt's own pointer";
    EXPECT_FALSE(DragPicturesOf(AreaFullDump));
    // Compared as images, pixel by pixel. The null check comes first because a missing picture
    // would differ from the others and pass the checks below.
    const QImage patch = EditorDragPicture(P::DragPatch).toImage();
    ASSERT_FALSE(patch.isNull());
    EXPECT_NE(patch, EditorDragPicture(P::DropPatch).toImage());
    EXPECT_NE(patch, EditorDragPicture(P::DragPerf).toImage());
    EXPECT_NE(patch, EditorDragPicture(P::DragRhythm).toImage());
}

TEST(DropHelpers, TheFirstLocalFileIsTaken) {
    QMimeData mime;
    // The web URL stands first, so taking the list's first entry without checking that it is local
    // would fail.
    mime.setUrls({QUrl(QStringLiteral("http://localhost/x.syx")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/first.syx")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/second.syx"))});
    EXPECT_EQ(FirstLocalFile(&mime), std::optional<std::string>("/tmp/first.syx"));
    // A path given as plain text is no URL and does not count as a file.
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
            // A null owner is set like any other. When this scope ends, the owner goes back to the
            // enclosing scope's tool, not to main.
            const DialogOwnerScope nested(dialogs, nullptr);
            EXPECT_EQ(dialogs.Owner(), nullptr);
        }
        EXPECT_EQ(dialogs.Owner(), &tool);
    }
    dialogs.ShowMessage("after");
    // Each message recorded its owner when shown; the nested scope showed none and so left no
    // entry.
    EXPECT_EQ(dialogs.owners, (std::vector<QWidget*>{&tool, &main}));
}

} // namespace
} // namespace orvex::testing
