// Draws the pictures of docs/: the main window idle, receiving and after a receive, the About
// box, the MIDI device dialog, the file dialog of Open, the converter, the rhythm-set editor,
// the patch organizer, the bank viewer and the patch library, the patch and performance editors
// and the MIDI pad, with the in-process virtual JV-2080 as the instrument.
// Usage: orvex-screenshots OUTPUT_FOLDER
#include "app/common/transfer_drag.h"
#include "app/dialogs/midi_device_dialog.h"
#include "app/dialogs/qt_dialogs.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/editors/rhythm_view.h"
#include "app/editors/variations_panel.h"
#include "app/library/bank_grid.h"
#include "app/library/bank_viewer_window.h"
#include "app/library/library_results.h"
#include "app/library/library_window.h"
#include "app/library/patch_organizer.h"
#include "app/main/shell.h"
#include "editing/patch_fixture.h"
#include "editing/perf_fixtures.h"
#include "support/dumps.h"
#include "support/named_patches.h"
#include "support/scripted_dialogs.h"

#include "engine/instrument/memory_map.h"
#include "engine/sysex/models.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

bool Save(QWidget* w, const QString& folder, const char* name) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QString Request(int area) {
    orvex::Address start{}, size{};
    orvex::DumpAreaRange(area, start, size);
    const orvex::Bytes rq1 = orvex::BuildRq1(orvex::kDefaultSysExHeader, start, size);
    QStringList hex;
    for (std::uint8_t b : rq1) {
        hex << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return hex.join(QLatin1Char(' '));
}

void Click(QWidget* root, const char* name) {
    root->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}

// A patch of the older model-46h family whose first tone plays a PCM card's wave.
orvex::Bytes OldPatch(std::uint8_t seed, std::uint8_t firstToneSource) {
    orvex::Bytes common(34);
    for (std::size_t k = 0; k < common.size(); ++k) {
        common[k] = static_cast<std::uint8_t>(k < 12 ? "Old Strings "[k] : (seed + k * 5) & 0x7F);
    }
    orvex::Bytes out = orvex::testing::MakeOldModelMessage(0x20, common);
    for (int t = 0; t < 4; ++t) {
        orvex::Bytes tone(115);
        for (std::size_t k = 0; k < tone.size(); ++k) {
            tone[k] = static_cast<std::uint8_t>((seed * 11 + t + k * 3) & 0x7F);
        }
        tone[0] = t == 0 ? firstToneSource : 0;
        const orvex::Bytes m =
            orvex::testing::MakeOldModelMessage(static_cast<std::uint8_t>(0x28 + t), tone);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

// Each message's checksum right again after values were written into it, as the instrument
// and the library's scan want it.
void FixChecksums(orvex::Bytes& dump) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < dump.size(); ++i) {
        if (dump[i] == 0xF0) {
            start = i;
        } else if (dump[i] == 0xF7 && i >= start + 2) {
            dump[i - 1] =
                orvex::RolandChecksum(orvex::ByteView(dump.data() + start, i - 1 - start));
        }
    }
}

// A patch that looks like one: an envelope per tone, tone 4 switched off, a booster structure,
// a chorus effect.
orvex::Bytes ShowcasePatch() {
    using namespace orvex;
    Bytes p = testing::CleanPatch("Warm Strings");
    const int t[4][7] = {{12, 40, 70, 55, 127, 96, 80},
                         {30, 50, 60, 45, 110, 100, 70},
                         {5, 25, 90, 70, 127, 70, 60},
                         {20, 20, 20, 20, 100, 100, 100}};
    for (int k = 0; k < 4; ++k) {
        const int base = k * kToneStride;
        WriteImageValue(p, PatchToneParams[0].pos + base, 1, k < 3 ? 1 : 0);
        WriteImageValue(p, PatchToneParams[3].pos + base, 2, 180 + 7 * k);
        for (int i = 0; i < 4; ++i) {
            WriteImageValue(p, PatchToneParams[static_cast<std::size_t>(109 + i)].pos + base, 1,
                            t[k][i]);
        }
        for (int i = 0; i < 3; ++i) {
            WriteImageValue(p, PatchToneParams[static_cast<std::size_t>(113 + i)].pos + base, 1,
                            t[k][4 + i]);
        }
        WriteImageValue(p, PatchToneParams[80].pos + base, 1, 70 + 10 * k);
        WriteImageValue(p, PatchToneParams[100].pos + base, 1, 110);
        WriteImageValue(p, PatchToneParams[118].pos + base, 1, 34 + 20 * k);
        WriteImageValue(p, PatchToneParams[126].pos + base, 1, 40);
        WriteImageValue(p, PatchToneParams[127].pos + base, 1, 64);
    }
    WriteImageValue(p, PatchCommonParams[0].pos, 2, 120);
    WriteImageValue(p, PatchCommonParams[1].pos, 1, 110);
    WriteImageValue(p, PatchCommonParams[2].pos, 1, 64);
    WriteImageValue(p, PatchCommonParams[20].pos, 1, 3);
    WriteImageValue(p, PatchCommonParams[23].pos, 1, 2);
    WriteImageValue(p, PatchCommonParams[25].pos, 1, 8);
    WriteImageValue(p, PatchEfxParams[0].pos, 1, 13); // Stereo Cho.
    for (int s = 1; s <= 12; ++s) {
        WriteImageValue(p, PatchEfxParams[static_cast<std::size_t>(s)].pos, 1,
                        GetEfxTables().Def(13, s).defaultValue);
    }
    WriteImageValue(p, PatchEfxParams[14].pos, 1, 110);
    WriteImageValue(p, PatchEfxParams[21].pos, 1, 80);
    WriteImageValue(p, PatchEfxParams[28].pos, 1, 90);
    FixChecksums(p);
    return p;
}

// Selects a value cell of the editor's shown grid as a click does.
void SelectCell(orvex::PatchView* v, int row, int column) {
    orvex::ParamGrid* grid = v->Grid(v->Section());
    grid->scrollTo(grid->model()->index(row, column), QAbstractItemView::PositionAtBottom);
    grid->SetCurrentCell(row, column);
    emit grid->cellChosen(row, column);
}

// Answers the next file dialog with `path`.
void AnswerFileDialog(const QString& path) {
    QTimer::singleShot(300, [path] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // As typed: selectFile leaves the name box alone while it has the focus.
            d->setDirectory(QFileInfo(path).absolutePath());
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(QFileInfo(path).fileName());
            }
            static_cast<QDialog*>(d)->accept(); // QFileDialog::accept, as its OK button does
        }
    });
}

// Answers the next question ("Throw SysEx Buffer?") with Yes.
void AnswerYes() {
    QTimer::singleShot(300, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Yes)->click();
        }
    });
}

void Choose(QWidget* root, const char* command) {
    auto* list = root->findChild<QComboBox*>(QStringLiteral("lstCmd"));
    const int i = list->findText(QString::fromLatin1(command));
    list->setCurrentIndex(i);
    emit list->activated(i);
}

} // namespace

// A performance with its parts as a jazz club set might use: a piano trio with horns and pads,
// the drums on part 10, each part with its own level, pan and sends.
orvex::Bytes ShowcasePerformance() {
    using namespace orvex::testing;
    const char* names[16] = {"Grand Piano", "Upright Bass", "Brush Ride", "Tenor Sax",
                             "Muted Trump", "Warm Strings", "Vibraphone", "Jazz Guitar",
                             "Rhodes Soft", "Jazz Kit",     "Flute Solo", "Organ Perc",
                             "Choir Aahs",  "Nylon Gtr",    "Pad Sweep",  "Fretless"};
    const int volumes[16] = {110, 96, 80, 100, 92, 70, 85, 88, 90, 105, 76, 64, 58, 82, 60, 94};
    const int pans[16] = {64, 60, 80, 40, 88, 64, 30, 98, 56, 64, 72, 48, 64, 20, 108, 66};
    orvex::Bytes image = CleanPerformance("Jazz Club");
    for (int k = 0; k < 16; ++k) {
        SetPart(image, 1, k, volumes[k]);
        SetPart(image, 2, k, pans[k]);
        SetPart(image, 4, k, k == 9 ? 127 : 100 + (k * 7) % 28);
        SetPart(image, 5, k, (k * 23) % 90 + 10);
        SetPart(image, 6, k, (k * 37) % 110 + 10);
        SetPart(image, 12, k, k == 12 ? 0 : 1);
    }
    orvex::Bytes out = image;
    for (int k = 0; k < 16; ++k) {
        const orvex::Bytes p =
            k == 9 ? NamedRhythm(names[k]) : NamedPatch(names[k], static_cast<std::uint8_t>(k + 3));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvex-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir work;
    const QString ini = QDir(work.path()).filePath(QStringLiteral("Tessaly.INI"));
    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        const QString text =
            QStringLiteral("[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
                           "PatchDir=%1\n\n[Dump Request Macros]\n")
                .arg(work.path()) +
            QStringLiteral("Temporary patch=%1\n").arg(Request(orvex::AreaPatch)) +
            QStringLiteral("User patches=%1\n").arg(Request(orvex::AreaPatchBank)) +
            QStringLiteral("User performances=%1\n").arg(Request(orvex::AreaPerfBank)) +
            QStringLiteral("Rhythm sets=%1\n").arg(Request(orvex::AreaRhythmBank)) +
            QStringLiteral("System=%1\n").arg(Request(orvex::AreaSystem)) +
            QStringLiteral("All memory=%1\n\n[Virtual JV-2080]\nPacing=wire\n")
                .arg(Request(orvex::AreaFullDump));
        f.write(text.toUtf8());
    }
    // Card names for the converter's external-wave question.
    QFile::copy(QStringLiteral("docs/examples/WavesPcm.ini"),
                QDir(work.path()).filePath(QStringLiteral("WavesPcm.ini")));
    bool ok = true;

    orvex::QtDialogs dialogs;
    orvex::Shell shell(dialogs);
    orvex::MainWindow& window = shell.Window();
    dialogs.SetOwner(&window);
    orvex::ShellOptions options;
    options.configOption = ini.toStdString();
    options.libraryPath = QDir(work.path()).filePath(QStringLiteral("library.db")).toStdString();
    {
        // Made here: a library named on the command line is only made after a question.
        std::string error;
        ok &= orvex::PatchLibrary::Open(options.libraryPath, error) != nullptr;
    }
    shell.Start(options);
    QTest::qWait(200);
    ok &= Save(&window, folder, "main-window.png");

    // Receiving a bank at MIDI wire speed: caught a few seconds in.
    Choose(&window, "User patches");
    Click(&window, "cmdExec");
    QTest::qWait(2450);
    ok &= Save(&window, folder, "main-window-receiving.png");
    Click(&window, "cmdExec");
    shell.VirtualInstrument()->WithInstrument(
        [](orvex::VirtualJv2080& jv, orvex::SimTime) { jv.ClearOutput(); });

    // The same request answered at full speed, then shown as received.
    shell.VirtualInstrument()->SetPacing(orvex::Pacing::Unthrottled());
    AnswerYes(); // the stopped receive's part of the bank was never saved
    Click(&window, "cmdExec");
    ok &= QTest::qWaitFor([&] { return shell.SharedSession().Idle(); }, 20000);
    QTest::qWait(200);
    ok &= Save(&window, folder, "main-window-received.png");

    // About box and device dialog: grabbed while they are up, then closed.
    auto grabModal = [&](const char* name) {
        QTimer::singleShot(300, [&, name] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ok &= Save(box, folder, name);
                box->close();
            } else {
                ok = false;
            }
        });
    };
    grabModal("about.png");
    Click(&window, "cmdAbout");
    grabModal("midi-devices.png");
    Click(&window, "cmdConfig");

    // The converter, opened on the received bank once it is saved: idle, with its action list
    // open, after extracting the patches, and asking for the card of an imported old patch.
    const QString bank = QDir(work.path()).filePath(QStringLiteral("User patches.syx"));
    {
        QFile f(bank);
        f.open(QIODevice::WriteOnly);
        const orvex::Bytes& data = shell.SharedSession().Buffer().Data();
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
    }
    grabModal("open-dialog.png");
    Click(&window, "cmdOpen");
    AnswerYes(); // the received bank is in the file now, but the buffer does not know it
    window.LoadFile(bank.toStdString(), false);
    Click(&window, "cmdConvert");
    QWidget* converter = window.findChild<QWidget*>(QStringLiteral("frmMuffle"));
    QTest::qWait(200);
    ok &= converter != nullptr && Save(converter, folder, "converter.png");
    if (converter != nullptr) {
        Click(converter, "cmdAct");
        QTest::qWait(100);
        // The list drops down out of the window: the two pictures put together.
        auto* actions = converter->findChild<QListWidget*>(QStringLiteral("lstAct"));
        const QRect area = converter->geometry().united(actions->geometry());
        QPixmap both(area.size());
        both.fill(converter->palette().color(QPalette::Window));
        {
            QPainter p(&both);
            p.drawPixmap(converter->geometry().topLeft() - area.topLeft(), converter->grab());
            p.drawPixmap(actions->geometry().topLeft() - area.topLeft(), actions->grab());
        }
        const QString actionsPath = QDir(folder).filePath(QStringLiteral("converter-actions.png"));
        const bool grabbed = both.save(actionsPath);
        std::printf("%s %s\n", grabbed ? "wrote" : "FAILED", qPrintable(actionsPath));
        ok &= grabbed;
        const auto rows = actions->findItems(QStringLiteral("extract patches"), Qt::MatchExactly);
        if (!rows.isEmpty()) {
            emit actions->itemClicked(rows.front());
        }
        AnswerFileDialog(QDir(work.path()).filePath(QStringLiteral("Patches 1-128.syx")));
        converter->findChild<QWidget*>(QStringLiteral("lblDst"))->setFocus();
        QTest::keyClick(converter->findChild<QWidget*>(QStringLiteral("lblDst")), Qt::Key_Return);
        grabModal("converter-result.png");
        Click(converter, "cmdGo");
        QTest::qWait(100);
        ok &= Save(converter, folder, "converter-done.png");

        const QString old = QDir(work.path()).filePath(QStringLiteral("old-strings.syx"));
        {
            orvex::Bytes bytes = OldPatch(1, 2);
            const orvex::Bytes second = OldPatch(2, 0);
            bytes.insert(bytes.end(), second.begin(), second.end());
            QFile f(old);
            f.open(QIODevice::WriteOnly);
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
        AnswerFileDialog(old);
        QTest::keyClick(converter->findChild<QWidget*>(QStringLiteral("lblSrc")), Qt::Key_Return);
        AnswerFileDialog(QDir(work.path()).filePath(QStringLiteral("imported.syx")));
        QTest::keyClick(converter->findChild<QWidget*>(QStringLiteral("lblDst")), Qt::Key_Return);
        QTimer::singleShot(400, [&] {
            auto* panel = converter->findChild<QWidget*>(QStringLiteral("picSelExtWave"));
            if (panel == nullptr || !panel->isVisible()) {
                ok = false;
                return;
            }
            auto* waves = converter->findChild<QListWidget*>(QStringLiteral("lstWaves"));
            if (waves->count() > 1) {
                waves->setCurrentRow(1);
            }
            QTest::qWait(100);
            ok &= Save(converter, folder, "converter-wave.png");
            grabModal("converter-imported.png");
            Click(converter, "cmdOk");
        });
        Click(converter, "cmdGo");
        converter->close();
    }

    // The rhythm-set editor on the instrument's two user rhythm sets: a note chosen, its TVA
    // envelope shown, and the note menu after a copy.
    Choose(&window, "Rhythm sets");
    Click(&window, "cmdExec");
    ok &= QTest::qWaitFor([&] { return shell.SharedSession().Idle(); }, 20000);
    Click(&window, "cmdViewer");
    QTest::qWait(200);
    orvex::RhythmView* rhythm = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<orvex::RhythmView*>(w); v != nullptr && v->isVisible()) {
            rhythm = v;
        }
    }
    ok &= rhythm != nullptr;
    if (rhythm != nullptr) {
        rhythm->move(40, 40);
        rhythm->ChooseNote(3, false);
        orvex::ParamGrid* grid = rhythm->Grid();
        const QModelIndex level = grid->model()->index(46, 1);
        grid->scrollTo(level, QAbstractItemView::PositionAtCenter);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(level).center());
        QTest::qWait(100);
        ok &= Save(rhythm, folder, "rhythm-editor.png");

        rhythm->CopyNote(3);
        orvex::NoteDirectory* directory = rhythm->Directory();
        const QModelIndex note = directory->model()->index(6, 1);
        QTest::mouseClick(directory->viewport(), Qt::RightButton, {},
                          directory->visualRect(note).center());
        QTest::qWait(150);
        QWidget* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("mnuNote") && w->isVisible()) {
                menu = w;
            }
        }
        ok &= menu != nullptr;
        if (menu != nullptr) {
            // The menu opens out of the window: the two pictures put together.
            const QRect area = rhythm->geometry().united(menu->geometry());
            QPixmap both(area.size());
            both.fill(rhythm->palette().color(QPalette::Window));
            {
                QPainter p(&both);
                p.drawPixmap(rhythm->geometry().topLeft() - area.topLeft(), rhythm->grab());
                p.drawPixmap(menu->geometry().topLeft() - area.topLeft(), menu->grab());
            }
            const QString path = QDir(folder).filePath(QStringLiteral("rhythm-note-menu.png"));
            const bool grabbed = both.save(path);
            std::printf("%s %s\n", grabbed ? "wrote" : "FAILED", qPrintable(path));
            ok &= grabbed;
            menu->close();
        }
        rhythm->close();
    }
    // The received sets are not kept: the next load must not ask about throwing them away.
    shell.SharedSession().Buffer().Clear();
    shell.SharedSession().BufferChanged();

    // The organizer, filled from the saved user bank, with a source bank of a few patches (one
    // repeating another under a new name) dragged in; then its find box at work.
    window.LoadFile(bank.toStdString(), false);
    const QString favourites = QDir(work.path()).filePath(QStringLiteral("Favourites.syx"));
    {
        orvex::Bytes bytes;
        const char* names[] = {"Glass Keys",   "Warm Pad",  "Tine EP",    "Rain Bells",
                               "Fat Saw Bass", "Choir Aah", "Warm Pad 2", "Brass Stab"};
        int n = 1;
        for (const char* name : names) {
            const auto seed = static_cast<std::uint8_t>(n == 7 ? 2 : n);
            orvex::testing::Append(bytes,
                                   orvex::testing::NamedPatch(name, orvex::ModelJV2080, n, seed));
            ++n;
        }
        QFile f(favourites);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    Click(&window, "cmdOrganizer");
    auto* org = window.findChild<orvex::PatchOrganizer*>();
    ok &= org != nullptr;
    if (org != nullptr) {
        org->OpenBankMenu(orvex::BankSide::Source);
        AnswerFileDialog(favourites);
        org->BankAction(orvex::PatchOrganizer::BankOpen)->trigger();
        org->Engine().Destination().CopyIn(3, org->Engine().Source().Image(1));
        org->Engine().Destination().CopyIn(4, org->Engine().Source().Image(6));
        auto* dst = org->findChild<orvex::BankGrid*>(QStringLiteral("grdDst"));
        auto* src = org->findChild<orvex::BankGrid*>(QStringLiteral("grdSrc"));
        dst->Refresh();
        dst->SelectRow(4);
        src->SelectRows({1, 2});
        QTest::qWait(200);
        ok &= Save(org, folder, "organizer.png");
        org->OpenBankMenu(orvex::BankSide::Destination);
        org->BankAction(orvex::PatchOrganizer::BankFind)->trigger();
        QTest::keyClicks(org->findChild<QLineEdit*>(QStringLiteral("txtFind")), "pad");
        QTest::qWait(200);
        ok &= Save(org, folder, "organizer-find.png");
        org->OpenBankMenu(orvex::BankSide::Destination);
        org->BankAction(orvex::PatchOrganizer::BankFind)->trigger();
        // Four source patches dropped together on row 10, by the drop events a drag delivers;
        // the question over the patches there is answered Yes.
        {
            orvex::TransferRecord& record = shell.SharedSession().Record();
            record.origin = orvex::RecordOrigin::Organizer;
            record.originWindow = nullptr;
            record.part = 0;
            record.kind = orvex::AreaPatch;
            record.patches.clear();
            for (int r : {0, 2, 3, 4}) {
                record.patches.push_back(org->Engine().Source().Image(r));
            }
            record.data = record.patches.front();
            dst->SetTopRow(4);
            const QPoint at = dst->visualRect(dst->model()->index(9, 1)).center();
            std::unique_ptr<QMimeData> mime(orvex::MakeTransferMimeData(orvex::AreaPatch));
            QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dst->viewport(), &enter);
            QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dst->viewport(), &move);
            QTimer::singleShot(300, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
            QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(dst->viewport(), &drop);
            QTest::qWait(200);
            ok &= Save(org, folder, "organizer-multi-drop.png");
        }
        // Send bank: caught on its way, then its verdict.
        org->findChild<QWidget*>(QStringLiteral("grdDst"))->setFocus();
        QTimer::singleShot(1500, [&] { ok &= Save(org, folder, "organizer-sending.png"); });
        QTimer::singleShot(100, [&] {
            // The verdict box comes up once the bank has been read back.
            auto* poll = new QTimer(org);
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    poll->stop();
                    QTest::qWait(200);
                    ok &= Save(box, folder, "organizer-verified.png");
                    box->close();
                }
            });
            poll->start(100);
        });
        org->OpenBankMenu(orvex::BankSide::Destination);
        org->BankAction(orvex::PatchOrganizer::BankSend)->trigger();
        org->Engine().Destination().SetDirty(false);
        org->close();
    }

    // The bank viewer on the same bank, at the size it opens with.
    Click(&window, "cmdViewer");
    auto* viewer = window.findChild<orvex::BankViewerWindow*>();
    ok &= viewer != nullptr;
    if (viewer != nullptr) {
        viewer->Select(19);
        QTest::qWait(200);
        ok &= Save(viewer, folder, "bank-viewer.png");
        viewer->close();
    }

    // The patch library after importing the received bank (the old patches of the work folder
    // would ask for their card), one patch tagged and marked, a search typed. The library is
    // made on the way ("Make a new, empty library there?").
    AnswerYes();
    Click(&window, "cmdLibrary");
    auto* library = window.findChild<orvex::LibraryWindow*>();
    ok &= library != nullptr;
    if (library != nullptr) {
        library->StartImport({bank.toStdString()});
        ok &= QTest::qWaitFor([&] { return !library->Importing(); }, 30000);
        library->findChild<QLineEdit*>(QStringLiteral("txtSearch"))->setText(QStringLiteral("pad"));
        library->Search();
        if (library->Results()->Count() > 1) {
            library->SelectRow(1);
            library->SetFavourite(true);
            library->ApplyTags(QStringLiteral("ambient, live set"));
        }
        library->SelectRow(0);
        QTest::qWait(200);
        ok &= Save(library, folder, "library.png");
        // Its context menu over the list, taken from the screen with the window under it.
        QTableView* view = library->ResultView();
        const QPoint at = view->viewport()->mapToGlobal(
            view->visualRect(view->model()->index(0, orvex::LibraryResults::ColCategory)).center());
        library->OpenResultMenu(0, &at);
        QTest::qWait(300);
        const QRect area = library->frameGeometry();
        const QPixmap screen =
            library->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString menuPath = QDir(folder).filePath(QStringLiteral("library-menu.png"));
        const bool menuSaved = screen.save(menuPath);
        std::printf("%s %s\n", menuSaved ? "wrote" : "FAILED", qPrintable(menuPath));
        ok &= menuSaved;
        library->ResultMenu()->close();
        library->close();
    }

    // The patch editor on a patch loaded from a file: the tones with an envelope, the common
    // grid with a structure, the EFX grid; then the MIDI pad.
    const QString patchFile = QDir(work.path()).filePath(QStringLiteral("Warm Strings.syx"));
    {
        const orvex::Bytes patch = ShowcasePatch();
        QFile f(patchFile);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(patch.data()), static_cast<qint64>(patch.size()));
    }
    window.LoadFile(patchFile.toStdString(), false);
    Click(&window, "cmdViewer");
    orvex::PatchView* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<orvex::PatchView*>(w); v != nullptr && v->isVisible()) {
            editor = v;
        }
    }
    ok &= editor != nullptr;
    if (editor != nullptr) {
        SelectCell(editor, 110, 2); // TVA ENV time T2 of tone 2
        QTest::qWait(150);
        ok &= Save(editor, folder, "patch-editor-tones.png");
        editor->ShowSection(orvex::GridCommon);
        SelectCell(editor, 23, 1); // Structure Type 1/2
        QTest::qWait(150);
        ok &= Save(editor, folder, "patch-editor-common.png");
        editor->ShowSection(orvex::GridEfx);
        SelectCell(editor, 0, 1);
        QTest::qWait(150);
        ok &= Save(editor, folder, "patch-editor-efx.png");
        QTest::mousePress(editor->findChild<QWidget*>(QStringLiteral("cmdTest")), Qt::RightButton);
        QTest::qWait(200);
        QWidget* pad = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmMidiPad") && w->isVisible()) {
                pad = w;
            }
        }
        ok &= pad != nullptr && Save(pad, folder, "midi-pad.png");
        if (pad != nullptr) {
            pad->close();
        }
        // The Variations panel: a second generation bred from two parents, one of its
        // candidates heard and chosen, and a morph a third of the way to a dropped patch.
        orvex::VariationsPanel* variations = editor->OpenVariations();
        ok &= variations != nullptr;
        if (variations != nullptr) {
            variations->ToggleParent(0);
            variations->ToggleParent(5);
            variations->NextGeneration();
            variations->ToggleParent(3);
            variations->ToggleParent(12);
            variations->Audition(9);
            orvex::TransferRecord b;
            b.kind = orvex::AreaPatch;
            b.data = orvex::testing::PlannedPatch({"Glass Bells", 4, 77, 1, 40});
            variations->TakePatchB(b);
            variations->MorphSlider()->setValue(350);
            QTest::qWait(300);
            ok &= Save(variations, folder, "variations.png");
            variations->close();
            while (editor->UndoStack()->canUndo()) {
                editor->UndoStack()->undo();
            }
        }
        // "Find similar" from the editor: the file just opened is the sound itself.
        shell.Memory()->WaitIdle();
        Click(editor, "cmdSimilar");
        auto* similar = window.findChild<orvex::LibraryWindow*>();
        ok &= similar != nullptr;
        if (similar != nullptr) {
            similar->SelectRow(1);
            QTest::qWait(200);
            ok &= Save(similar, folder, "library-similar.png");
            similar->close();
        }
        editor->close();
    }

    // The performance editor on a performance with its parts: the parts as a mixer with a level
    // selected, then the common and EFX grids.
    const QString perfFile = QDir(work.path()).filePath(QStringLiteral("Jazz Club.syx"));
    {
        const orvex::Bytes perf = ShowcasePerformance();
        QFile f(perfFile);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(perf.data()), static_cast<qint64>(perf.size()));
    }
    window.LoadFile(perfFile.toStdString(), false);
    Click(&window, "cmdViewer");
    orvex::PerfView* perf = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<orvex::PerfView*>(w); v != nullptr && v->isVisible()) {
            perf = v;
        }
    }
    ok &= perf != nullptr;
    if (perf != nullptr) {
        orvex::ParamGrid* parts = perf->Grid(orvex::PerfGrid::Parts);
        const QModelIndex level = parts->model()->index(1, 3);
        QTest::mouseClick(parts->viewport(), Qt::LeftButton, {}, parts->visualRect(level).center());
        QTest::qWait(150);
        ok &= Save(perf, folder, "perf-editor-parts.png");
        perf->ShowCommon();
        orvex::ParamGrid* efx = perf->Grid(orvex::PerfGrid::Efx);
        QTest::mouseClick(efx->viewport(), Qt::LeftButton, {},
                          efx->visualRect(efx->model()->index(0, 1)).center());
        QTest::qWait(150);
        ok &= Save(perf, folder, "perf-editor-common.png");
        perf->close();
    }

    // What the library has seen: the user bank received once more, the files opened above.
    AnswerYes(); // the performance in the buffer goes
    Choose(&window, "User patches");
    Click(&window, "cmdExec");
    ok &= QTest::qWaitFor([&] { return shell.SharedSession().Idle(); }, 20000);
    shell.Memory()->WaitIdle();
    Click(&window, "cmdLibrary");
    if (auto* seen = window.findChild<orvex::LibraryWindow*>()) {
        Click(seen, "cmdRecent");
        seen->SelectRow(0);
        QTest::qWait(200);
        ok &= Save(seen, folder, "library-recent.png");
        seen->close();
    } else {
        ok = false;
    }

    shell.SharedSession().Buffer().Clear();
    window.hide();
    return ok ? 0 : 1;
}
