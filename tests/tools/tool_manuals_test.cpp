// The manual pages against the programs' own --help: every command and option the programs
// name has its place in the page; and the help and version texts need no display.
#include "support/lines.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace orvex {
namespace {

namespace fs = std::filesystem;

// A page's source with troff's escapes for dashes, quotes and fonts taken out.
std::vector<std::string> PageLines(const std::string& name) {
    std::string text = testing::ReadText(std::string(ORVEX_SOURCE_DIR) + "/data/man/" + name);
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\\(dq)"), "\"");
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    return testing::Lines(text);
}

std::set<std::string> OptionsIn(const std::string& help) {
    std::set<std::string> out;
    const std::regex option(R"((^|[\s\[(|,])(--?[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
        out.insert((*it)[2]);
    }
    return out;
}

// The lines of one section (from ".SH NAME" to the next ".SH").
std::string Section(const std::vector<std::string>& page, const std::string& name) {
    std::string out;
    bool in = false;
    for (const std::string& line : page) {
        if (line.rfind(".SH ", 0) == 0) {
            in = line == ".SH " + name;
            continue;
        }
        if (in) {
            out += line + "\n";
        }
    }
    return out;
}

// The first word after a font macro (".B", ".BI", ".BR"), without quotes; empty for others.
// On the tag line of an entry it names the command the entry is about.
std::string HeadingWord(const std::string& line) {
    static const std::regex heading(R"(^\.B[IR]? +"?([a-z][a-z0-9-]*))");
    std::smatch m;
    return std::regex_search(line, m, heading) ? m[1].str() : std::string();
}

TEST(Manuals, EveryCommandAndOptionOfOrvexToolHasItsPlace) {
    const auto usage = testing::RunTool({"--help"});
    ASSERT_EQ(usage.exitCode, 0);
    std::vector<std::string> commands;
    for (const std::string& line : testing::Lines(usage.out)) {
        static const std::regex entry(R"(^  ([a-z][a-z0-9-]*) )");
        std::smatch m;
        if (std::regex_search(line, m, entry)) {
            commands.push_back(m[1]);
        }
    }
    ASSERT_GT(commands.size(), 10u) << usage.out;

    const auto page = PageLines("orvex-tool.1");
    const std::string options = Section(page, "OPTIONS");
    // Each command's entry: from its first heading line to the next heading of another command.
    std::map<std::string, std::string> entries;
    const std::set<std::string> names(commands.begin(), commands.end());
    std::string current;
    bool inCommands = false;
    std::string previous;
    for (const std::string& line : page) {
        const bool tag = previous == ".TP"; // a heading is the tag line of an entry
        previous = line;
        if (line.rfind(".SH ", 0) == 0) {
            inCommands = line == ".SH COMMANDS";
            current.clear();
            continue;
        }
        if (!inCommands) {
            continue;
        }
        if (const std::string word = HeadingWord(line); tag && names.count(word) > 0) {
            current = word;
        }
        if (!current.empty()) {
            entries[current] += line + "\n";
        }
    }
    for (const std::string& c : commands) {
        ASSERT_EQ(entries.count(c), 1u) << "orvex-tool(1) has no entry for " << c;
        const auto help = testing::RunTool({c, "--help"});
        EXPECT_EQ(help.exitCode, 0) << c;
        for (const std::string& o : OptionsIn(help.out)) {
            if (o == "--help") {
                continue;
            }
            const std::regex word("(^|[^a-z0-9-])" + o + "($|[^a-z0-9-])");
            EXPECT_TRUE(std::regex_search(entries[c], word) || std::regex_search(options, word))
                << "orvex-tool(1) does not name " << o << " of " << c;
        }
    }
    for (const char* global : {"--config", "--library"}) {
        EXPECT_NE(options.find(global), std::string::npos) << global;
    }
}

// The GUI program, started as from a terminal with no display at all.
testing::ToolResult RunWithoutDisplay(const std::vector<std::string>& args) {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        ::unsetenv(v);
    }
    return testing::RunProgram("orvex", args);
}

TEST(Manuals, EveryOptionOfOrvexHasItsPlaceAndNeedsNoDisplay) {
    if (!fs::exists(testing::ProgramPath("orvex"))) {
        GTEST_SKIP() << "built without the windows";
    }
    const auto help = RunWithoutDisplay({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << help.out;
    const auto version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "orvex " + std::string(ORVEX_VERSION) + "\n");

    const auto page = PageLines("orvex.1");
    const std::string options = Section(page, "OPTIONS");
    const std::set<std::string> named = OptionsIn(help.out);
    for (const char* expected :
         {"-h", "--help", "--help-all", "-v", "--version", "--config", "--library"}) {
        EXPECT_EQ(named.count(expected), 1u) << expected << " is not in orvex --help";
    }
    for (const std::string& o : named) {
        const std::regex word("(^|[^a-z0-9-])" + o + "($|[^a-z0-9-])");
        EXPECT_TRUE(std::regex_search(options, word)) << "orvex(1) does not name " << o;
    }
    // Where the library lives, and the windows a user meets.
    const std::string files = Section(page, "FILES");
    EXPECT_NE(files.find("$XDG_DATA_HOME/orvex/"), std::string::npos);
    EXPECT_NE(files.find("library.db"), std::string::npos);
    const std::string description = Section(page, "DESCRIPTION");
    for (const char* window : {"patch editor", "performance editor", "rhythm-set editor",
                               "organizer", "bank viewer", "Library"}) {
        EXPECT_NE(description.find(window), std::string::npos) << window;
    }
}

} // namespace
} // namespace orvex
