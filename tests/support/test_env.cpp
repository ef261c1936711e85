// Gives every test program a fresh HOME and XDG_CONFIG_HOME, so no test reads or writes a
// user's settings, and tells tests where the built programs are. Linked into every test.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class TestEnvironment {
public:
    TestEnvironment() : owner_(::getpid()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvex-home-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        home_ = tmpl;
        std::filesystem::create_directories(home_ / ".config");
        std::filesystem::create_directories(home_ / ".local/share");
        std::filesystem::create_directories(home_ / "runtime");
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
        ::setenv("ORVEX_TEST_BIN_DIR", ORVEX_DEFAULT_TEST_BIN_DIR, 0);
    }
    ~TestEnvironment() {
        if (::getpid() == owner_) {
            std::error_code ec;
            std::filesystem::remove_all(home_, ec);
        }
    }

private:
    pid_t owner_;
    std::filesystem::path home_;
};

const TestEnvironment environment;

} // namespace
