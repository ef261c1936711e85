// The converter window's test fixture: the main window with scripted dialogs, the converter
// opened from its "&Veviru" button, input files of every kind, and the "Buffer" menu driven as a
// user drives it.
#pragma once

#include "app/common/null_midi_link.h"
#include "app/convert/converter_window.h"
#include "app_fixture.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include "engine/params/wave_cards.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace orvex::testing {

// A patch of the first old model (common 34 data bytes, tones 115). `toneSource` is the old
// tone's byte 0: 0 an internal wave, 1 an expansion board's, 2 a PCM card's.
inline Bytes OldPatch(std::uint8_t seed, std::uint8_t firstToneSource = 0) {
    Bytes common(34);
    for (std::size_t k = 0; k < common.size(); ++k) {
        common[k] = static_cast<std::uint8_t>((seed * 7 + k * 5) & 0x7F);
    }
    Bytes out = MakeOldModelMessage(0x20, common);
    for (int t = 0; t < 4; ++t) {
        Bytes tone(115);
        for (std::size_t k = 0; k < tone.size(); ++k) {
            tone[k] = static_cast<std::uint8_t>((seed * 11 + t + k * 3) & 0x7F);
        }
        tone[0] = t == 0 ? firstToneSource : 0;
        const Bytes m = MakeOldModelMessage(static_cast<std::uint8_t>(0x28 + t), tone);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

// The smallest Standard MIDI File the converter recognises, with no SysEx in it.
inline Bytes EmptyMidiFile() {
    return {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
            96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
}

// An XP-50 disk file whose directory is empty.
inline Bytes EmptySvdFile() {
    Bytes b(64, 0);
    const char* svd = "SVD";
    const char* xp = "XP50";
    std::copy(svd, svd + 3, b.begin() + 2);
    std::copy(xp, xp + 4, b.begin() + 20);
    return b;
}

// What the "Buffer" menu offered when it was opened.
struct MenuSeen {
    bool opened = false;
    std::vector<std::string> entries;    // the visible entries
    std::map<std::string, bool> enabled; // by entry
};

class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config settings;
        settings.patchDir = dir.Path().string();
        session.SetConfiguration(settings);
        main.Startup("");
        main.SetToolOpener(Tool::Converter, ConverterOpener(main, &cards));
    }

    ConverterWindow* Open() {
        Click(&main, "cmdConvert");
        w = main.findChild<ConverterWindow*>(QStringLiteral("frmMuffle"));
        return w;
    }
    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = dir.File(name);
        WriteFile(path, bytes);
        return path;
    }
    void LoadIntoMain(const std::string& path) {
        dialogs.files.push_back(path);
        Click(&main, "cmdOpen");
    }
    void ChooseInput(const std::string& path) {
        dialogs.files.push_back(path);
        Click(w, "lblSrc");
    }
    void ChooseOutput(const std::string& path) {
        dialogs.files.push_back(path);
        Click(w, "lblDst");
    }
    std::vector<std::string> Actions() {
        std::vector<std::string> rows;
        auto* list = Find<QListWidget>(w, "lstAct");
        for (int i = 0; i < list->count(); ++i) {
            rows.push_back(list->item(i)->text().toStdString());
        }
        return rows;
    }
    // Opens the action list with its button and clicks the row with that text.
    void PickAction(const std::string& text) {
        Click(w, "cmdAct");
        auto* list = Find<QListWidget>(w, "lstAct");
        ASSERT_TRUE(list->isVisible());
        const auto found = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.front()).center());
        EXPECT_FALSE(list->isVisible());
    }
    // The hidden image whose picture a field shows ("imgMidi", ...), checked against the pixels.
    std::string Picture(const char* field) {
        auto* label = Find<QLabel>(w, field);
        const QString name = label->property("picture").toString();
        if (name.isEmpty()) {
            return label->pixmap().isNull() ? "" : "<unnamed picture>";
        }
        auto* source = Find<QLabel>(w, name.toLatin1().constData());
        if (source == nullptr || source->pixmap().toImage() != label->pixmap().toImage()) {
            return "<picture differs from " + name.toStdString() + ">";
        }
        return name.toStdString();
    }
    // Right-clicks `field`; while the menu is up, records it and clicks `entry` (when given and
    // enabled) or closes it.
    MenuSeen RightClick(const char* field, const std::string& entry = "") {
        auto seen = std::make_shared<MenuSeen>();
        QTimer::singleShot(50, [seen, entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            seen->opened = true;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (!a->isVisible()) {
                    continue;
                }
                const std::string text = a->text().toStdString();
                seen->entries.push_back(text);
                seen->enabled[text] = a->isEnabled();
                if (text == entry && a->isEnabled()) {
                    chosen = a;
                }
            }
            if (chosen != nullptr) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            } else {
                menu->close();
            }
        });
        QWidget* target = Find(w, field);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                target->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(target, &event);
        return *seen;
    }

    TempDir dir;
    Session session;
    ScriptedWindowDialogs dialogs;
    NullMidiLink midi;
    WaveCards cards;
    MainWindow main{session, dialogs, midi};
    ConverterWindow* w = nullptr;
};

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace orvex::testing
