// Private profile (INI) files: reading values and key lists, and writing one key in place.
//
// The rules are those the configuration file has always relied on: section and key names match
// without regard to (ASCII) case, sections of the same name read as one (in file order) and the
// first matching key wins, values are trimmed of spaces and tabs, a UTF-8 byte-order mark before
// the first line is skipped, a missing key gives the caller's default, integers are
// the value's leading decimal digits. Lines starting with ';' are comments. A write changes or
// adds exactly one key line and leaves every other byte of the file as it was.
#pragma once

#include "engine/sysex/dialogs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

// The largest profile file read: a configuration with tens of thousands of macros is a few MB.
inline constexpr std::uint64_t kMaxProfileSize = std::uint64_t{64} << 20;

class Profile {
public:
    struct Index;

    Profile();
    // The text of a profile file; "\r\n", "\n" and a lone "\r" all end lines. It is parsed
    // once, here.
    explicit Profile(std::string text);
    // The file's content; a missing file reads as an empty profile, and so does one that cannot
    // be read (a folder, a FIFO, a read error, over kMaxProfileSize), with `error` then set to
    // "Can't read <path>: <reason>" (or "<path> is too large: ...").
    static Profile Load(const std::string& path, std::string* error = nullptr);

    const std::string& Text() const { return text_; }

    // The trimmed value of the first matching key, or nothing when section or key is missing.
    std::optional<std::string> Find(const std::string& section, const std::string& key) const;

    // The value, or `defaultValue` when missing; at most `maxChars` - 1 characters are returned,
    // as from a buffer of `maxChars` characters (0 means no limit).
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue, std::size_t maxChars = 0) const;

    // The value's leading decimal digits (0 when it starts with anything else, or is empty);
    // `defaultValue` when the key is missing. Values beyond the int range read as INT_MAX.
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const;

    // The key names of the section, trimmed, in file order (duplicates kept).
    std::vector<std::string> KeyNames(const std::string& section) const;
    // Every key line of the section with its own value, in file order: a second line of a key
    // is here with what it says, though Find reads only the first.
    struct Entry {
        std::string key;
        std::string value;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> Entries(const std::string& section) const;

    // The text with `key` of `section` set to `value`: the first matching key line is rewritten
    // (its key spelling kept), or a line is added after the section's last key, or the section
    // is appended at the end. New lines use the file's own line ending ("\r\n" when it has one).
    std::string WithValue(const std::string& section, const std::string& key,
                          const std::string& value) const;

    // The text without every line of `key` in `section` (and in later sections of that name);
    // every other byte as it was.
    std::string WithoutKey(const std::string& section, const std::string& key) const;

private:
    std::string text_;
    std::shared_ptr<const Index> index_;
};

// Sets one key in the file at `path`, creating the file, its folder and the section as needed.
// The new content goes to a temporary file beside it which is renamed over the old one, so a
// failed write leaves the old file intact. On failure shows "Can't write <path>: <reason>" and
// returns false. A value holding a line break is refused the same way.
[[nodiscard]] bool WriteProfileString(const std::string& path, const std::string& section,
                                      const std::string& key, const std::string& value,
                                      Dialogs& dialogs);

// Removes `key` from `section` of the file at `path` as WriteProfileString writes (a missing file
// or key is no error).
[[nodiscard]] bool RemoveProfileKey(const std::string& path, const std::string& section,
                                    const std::string& key, Dialogs& dialogs);

} // namespace orvex
