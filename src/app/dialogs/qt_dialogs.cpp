// Message boxes and file dialogs on Qt widgets.
#include "app/dialogs/qt_dialogs.h"

#include "engine/files/paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <cctype>
#include <utility>

namespace orvex {

QStringList FileFilters(FileKindSet kinds) {
    QStringList filters{QStringLiteral("Sysex files (*.SYX)")};
    if (kinds != FileKindSet::SysEx) {
        filters << QStringLiteral("Midi files (*.MID)");
    }
    if (kinds == FileKindSet::SysExMidiSvd) {
        filters << QStringLiteral("SVD files (*.SVD)");
    }
    filters << QStringLiteral("All files (*.*)");
    return filters;
}

int PreselectedFilter(const std::string& fileName, FileKindSet kinds) {
    const int count = static_cast<int>(FileFilters(kinds).size());
    if (fileName == NoFile) {
        return 0;
    }
    std::string name, folder, extension;
    SplitPath(fileName, name, folder, extension);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    int index = 3;
    if (extension == "SYX") {
        index = 0;
    } else if (extension == "MID") {
        index = 1;
    } else if (extension == "SVD") {
        index = 2;
    }
    return std::min(index, count - 1);
}

QString DefaultSuffix(const std::string& fileName) {
    // A name typed without an extension gets it in small letters, as files are named today.
    if (fileName == NoFile) {
        return QStringLiteral("syx");
    }
    return QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
}

QString FilterSuffix(const QString& filter) {
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    const qsizetype end = filter.indexOf(QLatin1Char(')'), star);
    if (star < 0 || end < 0) {
        return {};
    }
    const QString suffix = filter.mid(star + 2, end - star - 2).toLower();
    return suffix == QLatin1String("*") ? QString() : suffix;
}

QString FileNameFrom(const std::string& name) {
    QString out;
    for (const QChar c : QString::fromStdString(name).trimmed()) {
        if (c.isPrint() && c != QLatin1Char('/') && c != QLatin1Char('\\') &&
            c != QLatin1Char(':') && c != QLatin1Char('*') && c != QLatin1Char('?') &&
            c != QLatin1Char('"') && c != QLatin1Char('<') && c != QLatin1Char('>') &&
            c != QLatin1Char('|')) {
            out += c;
        }
    }
    return out.trimmed();
}

QSize ReadableDialogSize(const QWidget& dialog) {
    // Room for the name, size, type and date columns of a long file name, within the screen.
    const QFontMetrics fm = dialog.fontMetrics();
    QSize size(std::max(760, fm.averageCharWidth() * 110), std::max(480, fm.lineSpacing() * 26));
    if (const QScreen* screen = dialog.screen()) {
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    return size.expandedTo(dialog.minimumSizeHint());
}

void QtDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(AppName), QString::fromStdString(text),
                    QMessageBox::Ok, owner_);
    box.exec();
}

void QtDialogs::ShowInformation(const std::string& text) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(AppName),
                    QString::fromStdString(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool QtDialogs::AskYesNo(const std::string& question, const std::string& ownerCaption) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(ownerCaption),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No, owner_);
    // No is the default so that a stray Enter neither throws a buffer away nor breaks off a send.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::string QtDialogs::SelectFile(const std::string& title, const std::string& fileName,
                                  DialogMode mode, FileKindSet kinds) {
    if (busy_) {
        return NoFile;
    }
    busy_ = true;
    QStringList filters = FileFilters(kinds);
    // Opening, every kind offered is listed at once first: a bank may be a .syx or a .mid.
    const bool together = mode == DialogMode::Open && kinds != FileKindSet::SysEx;
    if (together) {
        filters.prepend(kinds == FileKindSet::SysExMidi
                            ? QStringLiteral("Sysex and Midi files (*.SYX *.MID)")
                            : QStringLiteral("Sysex, Midi and SVD files (*.SYX *.MID *.SVD)"));
    }

    QFileDialog dialog(owner_, QString::fromStdString(title));
    // Qt's own dialog matches the filter patterns without regard to case, so "*.SYX" also lists
    // bank.syx; the desktop's native dialogs do not all do that.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(together ? filters.constFirst()
                                     : filters.at(PreselectedFilter(fileName, kinds)));
    dialog.setDefaultSuffix(DefaultSuffix(fileName));
    // A filter the user picks gives a typed name its extension, in small letters.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) {
                         if (const QString suffix = FilterSuffix(filter); !suffix.isEmpty()) {
                             dialog.setDefaultSuffix(suffix);
                         }
                     });
    const std::string suggestion = std::exchange(suggestion_, std::string());
    if (mode == DialogMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (fileName == NoFile) {
        // The folder last used for such files, else the patch folder.
        const auto last = lastFolder_.find(kinds);
        dialog.setDirectory(last != lastFolder_.end() ? last->second
                            : patchDir_.empty()       ? QDir::currentPath()
                                                      : QString::fromStdString(patchDir_));
        const QString suggested = FileNameFrom(suggestion);
        if (mode == DialogMode::Save && !suggested.isEmpty()) {
            dialog.selectFile(suggested + QLatin1Char('.') + DefaultSuffix(fileName));
        }
    } else {
        const QFileInfo current(QString::fromStdString(fileName));
        dialog.setDirectory(current.absolutePath());
        // A suggestion such as "*.mid" names the filter, not a file: Qt's dialog would save a
        // file called "*.mid" when the user just presses Save.
        if (!current.fileName().contains(QLatin1Char('*')) &&
            !current.fileName().contains(QLatin1Char('?'))) {
            dialog.selectFile(current.fileName());
        }
    }

    // The detailed list, with room for long names beside size, type and date.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(ReadableDialogSize(dialog));
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Size, type and date as wide as what they show ("80.6 KiB", a whole date), the name
        // the rest: fixed widths cut them to "80....KiB".
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }

    // A chosen name is only a name: the caller writes the file (atomically) when it has data,
    // so choosing and then cancelling or failing leaves no empty file behind.
    std::string result = NoFile;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        result = dialog.selectedFiles().constFirst().toStdString();
        lastFolder_[kinds] = QFileInfo(dialog.selectedFiles().constFirst()).absolutePath();
    }
    busy_ = false;
    return result;
}

int QtDialogs::AskExternalWave(int kind, const std::string& info,
                               const std::vector<ExternalWaveChoice>& choices) {
    if (choices.empty()) {
        return 0;
    }
    QStringList rows;
    for (const ExternalWaveChoice& c : choices) {
        rows << QString::fromStdString(c.text);
    }
    bool ok = false;
    const QString title = QString::fromLatin1(kind == 1 ? "PCM card" : "Expansion board");
    const QString chosen =
        QInputDialog::getItem(owner_, title, QString::fromStdString(info), rows, 0, false, &ok);
    if (!ok) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(rows.indexOf(chosen));
    return index < choices.size() ? choices[index].groupId : 0;
}

} // namespace orvex
