// Private profile (INI) files: a line scanner shared by the reads and the in-place write.
#include "engine/files/profile.h"

#include "engine/files/atomic_file.h"
#include "engine/files/read_file.h"
#include "engine/sysex/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace orvex {

namespace {

struct Line {
    std::size_t begin = 0;      // first byte
    std::size_t contentEnd = 0; // first byte of the line ending (or end of text)
    std::size_t end = 0;        // first byte after the line ending
};

// A UTF-8 byte-order mark that editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        std::size_t i = pos;
        while (i < text.size() && text[i] != '\n' && text[i] != '\r') {
            ++i;
        }
        line.contentEnd = i;
        if (i < text.size()) {
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        }
        line.end = i;
        lines.push_back(line);
        pos = i;
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// [first, last) of `text` without leading and trailing blanks.
void TrimRange(const std::string& text, std::size_t& first, std::size_t& last) {
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
}

std::string Trimmed(const std::string& s) {
    std::size_t first = 0;
    std::size_t last = s.size();
    TrimRange(s, first, last);
    return s.substr(first, last - first);
}

// What one line is: a section header, a key line, or anything else (comment, blank, junk).
struct Parsed {
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;           // section or key name, trimmed
    std::size_t valueBegin = 0; // key lines: the trimmed value
    std::size_t valueEnd = 0;
    std::size_t valueRawBegin = 0; // key lines: first byte after the blanks that follow '='
};

Parsed ParseLine(const std::string& text, const Line& line) {
    Parsed p;
    std::size_t first = line.begin;
    std::size_t last = line.contentEnd;
    TrimRange(text, first, last);
    if (first == last || text[first] == ';') {
        return p;
    }
    if (text[first] == '[') {
        std::size_t close = text.find(']', first + 1);
        if (close == std::string::npos || close > last) {
            close = last;
        }
        std::size_t nb = first + 1;
        std::size_t ne = close;
        TrimRange(text, nb, ne);
        p.kind = Parsed::Section;
        p.name = text.substr(nb, ne - nb);
        return p;
    }
    const std::size_t eq = text.find('=', first);
    if (eq == std::string::npos || eq >= last) {
        return p;
    }
    std::size_t kb = first;
    std::size_t ke = eq;
    TrimRange(text, kb, ke);
    p.kind = Parsed::Key;
    p.name = text.substr(kb, ke - kb);
    std::size_t vb = eq + 1;
    std::size_t ve = last;
    TrimRange(text, vb, ve);
    p.valueBegin = vb;
    p.valueEnd = ve;
    p.valueRawBegin = vb;
    return p;
}

// Line index range [first, last) of the first section named `section` (after its header), or
// first == npos when there is none. `header` gets the header line's index.
struct SectionSpan {
    std::size_t header = std::string::npos;
    std::size_t first = 0;
    std::size_t last = 0;
};

SectionSpan FindSection(const std::string& text, const std::vector<Line>& lines,
                        const std::string& section) {
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = ParseLine(text, lines[i]);
        if (p.kind != Parsed::Section) {
            continue;
        }
        if (span.header != std::string::npos) {
            span.last = i;
            return span;
        }
        if (EqualNoCase(p.name, section)) {
            span.header = i;
            span.first = i + 1;
        }
    }
    span.last = lines.size();
    return span;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

std::string LineEnding(const std::string& text) {
    if (text.find("\r\n") != std::string::npos) {
        return "\r\n";
    }
    if (text.find('\n') != std::string::npos) {
        return "\n";
    }
    if (text.find('\r') != std::string::npos) {
        return "\r";
    }
    return "\n";
}

bool EndsWithLineEnd(const std::string& text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

// Every section (same-named sections read as one, in file order) with its keys, built once, so
// that looking a key up does not read the file again (a configuration holds thousands of keys).
struct Profile::Index {
    struct Key {
        std::string name; // trimmed, as written
        std::size_t valueBegin = 0;
        std::size_t valueEnd = 0;
    };
    struct Section {
        std::vector<Key> keys;                               // in file order
        std::unordered_map<std::string, std::size_t> byName; // lower-case name -> first key
    };
    std::unordered_map<std::string, Section> sections; // by lower-case name

    const Section* Find(const std::string& name) const {
        const auto it = sections.find(LowerAscii(name));
        return it == sections.end() ? nullptr : &it->second;
    }
};

namespace {

std::shared_ptr<const Profile::Index> BuildIndex(const std::string& text) {
    auto index = std::make_shared<Profile::Index>();
    Profile::Index::Section* current = nullptr;
    for (const Line& line : SplitLines(text)) {
        Parsed p = ParseLine(text, line);
        if (p.kind == Parsed::Section) {
            current = &index->sections[LowerAscii(p.name)];
        } else if (p.kind == Parsed::Key && current != nullptr) {
            current->byName.emplace(LowerAscii(p.name), current->keys.size());
            current->keys.push_back({std::move(p.name), p.valueBegin, p.valueEnd});
        }
    }
    return index;
}

} // namespace

Profile::Profile() : index_(BuildIndex({})) {}

Profile::Profile(std::string text) : text_(std::move(text)), index_(BuildIndex(text_)) {}

Profile Profile::Load(const std::string& path, std::string* error) {
    if (error != nullptr) {
        error->clear();
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return Profile(); // no file: every default
    }
    Bytes bytes;
    std::string why;
    if (!ReadWholeFile(path, kMaxProfileSize, bytes, why,
                       ", the most a configuration file may hold")) {
        if (error != nullptr) {
            *error = why;
        }
        return Profile();
    }
    return Profile(std::string(bytes.begin(), bytes.end()));
}

std::optional<std::string> Profile::Find(const std::string& section, const std::string& key) const {
    const Index::Section* s = index_->Find(section);
    if (s == nullptr) {
        return std::nullopt;
    }
    const auto it = s->byName.find(LowerAscii(Trimmed(key)));
    if (it == s->byName.end()) {
        return std::nullopt;
    }
    const Index::Key& k = s->keys[it->second];
    return text_.substr(k.valueBegin, k.valueEnd - k.valueBegin);
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& defaultValue, std::size_t maxChars) const {
    std::string value = Find(section, key).value_or(defaultValue);
    if (maxChars > 0 && value.size() > maxChars - 1) {
        value.resize(maxChars - 1);
    }
    return value;
}

int Profile::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
    // Only a missing key gives the default: an empty value reads as 0, like any other value
    // without leading digits, so the caller's range check decides what it becomes.
    const auto value = Find(section, key);
    if (!value) {
        return defaultValue;
    }
    long long n = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') {
            break;
        }
        n = n * 10 + (c - '0');
        if (n > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(n);
}

std::vector<std::string> Profile::KeyNames(const std::string& section) const {
    std::vector<std::string> names;
    if (const Index::Section* s = index_->Find(section)) {
        names.reserve(s->keys.size());
        for (const Index::Key& k : s->keys) {
            names.push_back(k.name);
        }
    }
    return names;
}

std::vector<Profile::Entry> Profile::Entries(const std::string& section) const {
    std::vector<Entry> entries;
    if (const Index::Section* s = index_->Find(section)) {
        entries.reserve(s->keys.size());
        for (const Index::Key& k : s->keys) {
            entries.push_back({k.name, text_.substr(k.valueBegin, k.valueEnd - k.valueBegin)});
        }
    }
    return entries;
}

std::string Profile::WithValue(const std::string& section, const std::string& key,
                               const std::string& value) const {
    const std::vector<Line> lines = SplitLines(text_);
    const SectionSpan span = FindSection(text_, lines, section);
    const std::string eol = LineEnding(text_);
    const std::string wantedKey = Trimmed(key);
    const std::string newValue = Trimmed(value);

    if (span.header == std::string::npos) {
        std::string out = text_;
        if (!out.empty()) {
            if (!EndsWithLineEnd(out)) {
                out += eol;
            }
            out += eol;
        }
        out += "[" + section + "]" + eol + wantedKey + "=" + newValue + eol;
        return out;
    }

    // The first key of that name in the section, or in a later section of the same name (which
    // reads as part of it), is rewritten.
    std::size_t lastKeyLine = span.header;
    bool inSection = true;
    for (std::size_t i = span.first; i < lines.size(); ++i) {
        const Parsed p = ParseLine(text_, lines[i]);
        if (p.kind == Parsed::Section) {
            inSection = EqualNoCase(p.name, section);
            continue;
        }
        if (p.kind != Parsed::Key || !inSection) {
            continue;
        }
        if (EqualNoCase(p.name, wantedKey)) {
            // Keep the key's spelling and the blanks around '='; replace the value only.
            return text_.substr(0, p.valueRawBegin) + newValue + text_.substr(lines[i].contentEnd);
        }
        if (i < span.last) {
            lastKeyLine = i;
        }
    }
    // A new key goes after the last key of the first section of that name.
    const Line& after = lines[lastKeyLine];
    std::string out = text_.substr(0, after.end);
    if (after.end == after.contentEnd) {
        out += eol; // the line had no ending of its own (last line of the file)
    }
    out += wantedKey + "=" + newValue + eol;
    out += text_.substr(after.end);
    return out;
}

std::string Profile::WithoutKey(const std::string& section, const std::string& key) const {
    const std::vector<Line> lines = SplitLines(text_);
    const std::string wantedKey = Trimmed(key);
    std::string out;
    out.reserve(text_.size());
    std::size_t copied = 0;
    bool inSection = false;
    for (const Line& line : lines) {
        const Parsed p = ParseLine(text_, line);
        if (p.kind == Parsed::Section) {
            inSection = EqualNoCase(p.name, section);
        } else if (p.kind == Parsed::Key && inSection && EqualNoCase(p.name, wantedKey)) {
            out.append(text_, copied, line.begin - copied);
            copied = line.end;
        }
    }
    out.append(text_, copied, std::string::npos);
    return out;
}

namespace {

// Reads the file at `path` (missing: empty), hands its text to `change` and writes the result
// through a temporary file renamed over the old one.
bool RewriteProfile(const std::string& path,
                    const std::function<std::string(const Profile&)>& change, Dialogs& dialogs) {
    auto fail = [&](const std::string& reason) {
        dialogs.ShowMessage("Can't write " + path + ": " + reason);
        return false;
    };
    namespace fs = std::filesystem;
    AtomicFile file(path);
    const fs::path& target = file.Target();
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            return fail(ec.message());
        }
    }

    std::string oldText;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return fail("it is a folder");
        }
        // A FIFO or device is refused, never waited for; a read error is said, never thrown.
        Bytes bytes;
        std::string error;
        if (!ReadWholeFile(target.string(), kMaxProfileSize, bytes, error)) {
            dialogs.ShowMessage("Can't write " + path + ": " +
                                (error.find(": ") != std::string::npos
                                     ? error.substr(error.rfind(": ") + 2)
                                     : error));
            return false;
        }
        oldText.assign(bytes.begin(), bytes.end());
    } else if (errno != ENOENT) {
        return fail(std::strerror(errno));
    }
    const std::string newText = change(Profile(oldText));
    if (!file.Open() ||
        !file.Write(reinterpret_cast<const std::uint8_t*>(newText.data()), newText.size()) ||
        !file.Commit()) {
        return fail(std::strerror(file.error()));
    }
    return true;
}

} // namespace

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value, Dialogs& dialogs) {
    const auto hasBreak = [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value) ||
        section.find(']') != std::string::npos || key.find('=') != std::string::npos ||
        Trimmed(key).empty()) {
        dialogs.ShowMessage("Can't write " + path +
                            ": the key or value cannot be stored in a profile file");
        return false;
    }
    return RewriteProfile(
        path, [&](const Profile& old) { return old.WithValue(section, key, value); }, dialogs);
}

bool RemoveProfileKey(const std::string& path, const std::string& section, const std::string& key,
                      Dialogs& dialogs) {
    return RewriteProfile(
        path, [&](const Profile& old) { return old.WithoutKey(section, key); }, dialogs);
}

} // namespace orvex
