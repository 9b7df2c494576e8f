/*
 * Checks that a program path survives the trip into a desktop entry and back, and that turning
 * autostart on and off leaves the right file behind. The first half works on text alone: small
 * readers undo the file's escapes and then the quoting, in that order, and must arrive at the path
 * that went in. The second half points XDG_CONFIG_HOME at a scratch folder, so set_enabled() and
 * is_enabled() act on real files there. The last test hands an entry to an installed launcher,
 * which checks the quoting against a reader not written here.
 */
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/files/data_folder.h"
#include "platform/autostart.h"

using namespace wobblet;
namespace fs = std::filesystem;

namespace {

// How a desktop reads an Exec value back: the file's string escapes first, then the
// arguments by the Desktop Entry quoting rules, then "%%" as a literal percent.
std::string unescape_value(std::string_view v) {
    std::string out;
    // One pass from left to right: a backslash uses up the character after it, so an escaped
    // backslash followed by n gives a backslash and an n, not a line break. A lone backslash at
    // the very end is kept.
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char c = v[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Expects text already through unescape_value(). Four backslashes in the file are two by then, and
// one here. Inside quotes a backslash escapes just the four characters listed; before another
// character it stays as text. "%%" is folded inside quotes only, and a single % is kept, so a
// field code left unescaped still reads as it was written.
std::vector<std::string> exec_arguments(std::string_view exec) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size() &&
                std::string_view("\"`$\\").find(exec[i + 1]) != std::string::npos)
                current += exec[++i];
            else if (c == '"')
                quoted = false;
            else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
                current += exec[++i];
            else
                current += c;
        } else if (c == '"') {
            // An opening quote already counts as an argument, so "" yields an empty one, while a
            // run of spaces yields none.
            quoted = any = true;
        } else if (c == ' ') {
            if (any)
                args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args.push_back(current);
    return args;
}

// Gives the first line that begins with Exec=, whatever its group. A missing key and an empty
// value both come back empty, which is why callers that need a value check for that first.
std::string exec_line(const std::string& entry) {
    std::istringstream in(entry);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    return {};
}

// The row with back\\slash\\n holds a backslash and a letter n, while the tab and new line row
// holds the real control characters. Both are needed to catch an escape applied once too often or
// too seldom.
const char* const HOSTILE_PATHS[] = {
    "/opt/wobblet/wobblet",
    "/home/ana/Mis programas/wobblet",
    "/home/ana/\"quoted\"/wobblet",
    "/home/ana/$HOME/wobblet",
    "/home/ana/`rm -rf ~`/wobblet",
    "/home/ana/back\\slash\\n/wobblet",
    "/home/ana/100% sure/%f %u/wobblet",
    "/home/ana/it's; echo pwned | cat > x/wobblet",
    "/home/ana/tab\there/new\nline/wobblet",
    "/home/ana/ñandú 🐌/wobblet",
};

class ExecQuoting : public ::testing::TestWithParam<const char*> {};

} // namespace

// The one-element vector makes a path split at a space fail. A raw line break in the entry would
// fail too, as exec_line() would return only the part before it.
TEST_P(ExecQuoting, TheEntryStartsExactlyThatProgram) {
    const std::string path = GetParam();
    const std::string entry = desktop_entry_text(desktop_exec_quote(path));
    const std::string line = exec_line(entry);
    ASSERT_FALSE(line.empty()) << entry;
    EXPECT_EQ(exec_arguments(unescape_value(line)), std::vector<std::string>{path}) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Test names may hold only letters, digits and underscores, so cases are named by index: path0,
// path1 and so on.
INSTANTIATE_TEST_SUITE_P(Paths, ExecQuoting, ::testing::ValuesIn(HOSTILE_PATHS),
                         [](const auto& info) { return "path" + std::to_string(info.index); });

TEST(Autostart, QuotingByTheDesktopEntryRules) {
    EXPECT_EQ(desktop_exec_quote("/usr/bin/wobblet"), "\"/usr/bin/wobblet\"");
    EXPECT_EQ(desktop_exec_quote("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(desktop_exec_quote("/a\"b`c$d\\e"), "\"/a\\\"b\\`c\\$d\\\\e\"");
    EXPECT_EQ(desktop_exec_quote("/50%/x"), "\"/50%%/x\"");
    // This is the second layer, for the file's strings: two backslashes become four and the quotes
    // stay bare.
    EXPECT_EQ(desktop_escape_value("\"a\\\\b\"\n\t\r"), "\"a\\\\\\\\b\"\\n\\t\\r");
}

TEST(Autostart, EnabledReadsTheEntryAsDesktopsDo) {
    const std::string good = desktop_entry_text("\"/usr/bin/wobblet\"");
    EXPECT_TRUE(desktop_entry_enabled(good));
    // Appending works because the entry text ends with a line break while still in its main group.
    EXPECT_FALSE(desktop_entry_enabled(good + "Hidden=true\n"));
    EXPECT_TRUE(desktop_entry_enabled(good + "Hidden=false\n"));
    EXPECT_FALSE(desktop_entry_enabled("[Desktop Entry]\nExec=/x\nX-GNOME-Autostart-enabled=false\n"));
    EXPECT_FALSE(desktop_entry_enabled("[Desktop Entry]\nType=Application\nExec=\n"));
    EXPECT_FALSE(desktop_entry_enabled("[Desktop Entry]\nType=Application\n"));
    EXPECT_FALSE(desktop_entry_enabled("[Other Group]\nExec=/x\n"));
    EXPECT_TRUE(desktop_entry_enabled(
        "# note\r\n[Desktop Entry]\r\nExec = /x\r\n[Desktop Action a]\r\nHidden=true\r\n"))
        << "keys of other groups do not count; CR LF line ends are read";
    EXPECT_FALSE(desktop_entry_enabled(""));
    EXPECT_FALSE(desktop_entry_enabled("\x01\x02 not a desktop file"));
}

namespace {

class AutostartFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before setenv(), which may invalidate the pointer getenv() gave. The optional
        // keeps "unset" apart from "set but empty", so TearDown() can restore either.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old;
        root_ = fs::temp_directory_path() / ("wobblet-autostart-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that was killed may have left a folder of this name.
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path root_;
    std::optional<std::string> saved_;
};

} // namespace

TEST_F(AutostartFiles, EntryPathFollowsXdgConfigHome) {
    EXPECT_EQ(autostart_entry_path(), root_ / "autostart" / "Wobblet.desktop");
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(autostart_entry_path(), fs::path(home) / ".config" / "autostart" / "Wobblet.desktop")
        << "a relative XDG_CONFIG_HOME is ignored";
}

TEST_F(AutostartFiles, RoundTrip) {
    EXPECT_FALSE(is_enabled()) << "no autostart folder yet";
    set_enabled(false); // nothing to delete: no error
    set_enabled(true);
    EXPECT_TRUE(is_enabled());
    const std::string text = read(autostart_entry_path());
    EXPECT_EQ(text, desktop_entry_text(launch_command()));
    // The entry must name the running executable, here the test binary itself.
    EXPECT_EQ(exec_arguments(unescape_value(exec_line(text))),
              std::vector<std::string>{fs::read_symlink("/proc/self/exe").string()});
    set_enabled(false);
    EXPECT_FALSE(fs::exists(autostart_entry_path()));
    EXPECT_FALSE(is_enabled());
    // is_empty() throws if the folder is gone, so disabling must remove the entry but keep its
    // folder.
    EXPECT_TRUE(fs::is_empty(root_ / "autostart")) << "no temporary files left behind";
}

TEST_F(AutostartFiles, AnotherProgramsEntryCountsAndIsReplaced) {
    fs::create_directories(root_ / "autostart");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // is_enabled() looks.
    std::ofstream(autostart_entry_path()) << "[Desktop Entry]\nType=Application\nExec=/old/place/wobblet\n";
    EXPECT_TRUE(is_enabled()) << "an entry for an older location still counts";
    set_enabled(true);
    EXPECT_EQ(read(autostart_entry_path()), desktop_entry_text(launch_command()));
}

TEST_F(AutostartFiles, HiddenOrEmptyEntriesAreNotEnabledAndEnablingRewritesThem) {
    fs::create_directories(root_ / "autostart");
    std::ofstream(autostart_entry_path()) << "[Desktop Entry]\nExec=/x\nHidden=true\n";
    EXPECT_FALSE(is_enabled());
    set_enabled(true);
    EXPECT_TRUE(is_enabled());
    std::ofstream(autostart_entry_path(), std::ios::trunc) << "";
    EXPECT_FALSE(is_enabled());
}

// Each failure says in Spanish what failed, then only the system's own short reason for its
// error code (no library's English sentence).
TEST_F(AutostartFiles, FailuresAreReportedInTheUsersWords) {
    const fs::path entry = autostart_entry_path();
    struct Case {
        const char* what;
        bool enabling;
        std::string failed;
    };
    const Case cases[] = {
        {"a file where the autostart folder goes", true,
         "no se pudo crear la carpeta " + path_text(root_ / "autostart")},
        {"a folder where the entry goes, written", true, "no se pudo escribir " + path_text(entry)},
        {"a folder where the entry goes, removed", false, "no se pudo borrar " + path_text(entry)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "autostart");
        // The expected message picks the obstacle. For the creation case a plain file takes the
        // folder's name. For the others a folder sits at the entry's own path, with a child inside
        // because an empty folder could simply be removed.
        if (c.failed.starts_with("no se pudo crear"))
            std::ofstream(root_ / "autostart") << "in the way";
        else
            fs::create_directories(entry / "child");
        try {
            set_enabled(c.enabling);
            ADD_FAILURE() << "no failure reported";
        } catch (const AutostartError& e) {
            EXPECT_NE(e.code().value(), 0);
            EXPECT_EQ(std::string(e.what()), c.failed + ": " + e.code().message());
        }
        // Whatever blocks the path must read as "not enabled", without throwing.
        EXPECT_FALSE(is_enabled());
    }
}

TEST_F(AutostartFiles, AHostilePathIsStartedByARealLauncher) {
    if (std::system("command -v gio >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    // Every character the quoting must guard, except '%': GLib looks the program up before
    // it expands "%%", so no launcher of that family can start a path holding one.
    const fs::path dir = root_ / "a \"q\" $HOME `id` b\\s x'y; z";
    // The folder name includes a backslash followed by s, which would turn into a space if one
    // level of escaping were lost.
    fs::create_directories(dir);
    const fs::path program = dir / "run me";
    const fs::path marker = root_ / "marker";
    // The mark appears whole (written beside it, then renamed), so a poll never reads it half-made.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << marker.string() << ".tmp' && mv '"
                           << marker.string() << ".tmp' '" << marker.string() << "'\n";
    // A new file has no execute permission, and the launcher needs it.
    fs::permissions(program, fs::perms::owner_all);
    const fs::path entry = root_ / "entry.desktop";
    std::ofstream(entry) << desktop_entry_text(desktop_exec_quote(program.string()));

    ASSERT_EQ(std::system(("gio launch '" + entry.string() + "' >/dev/null 2>&1").c_str()), 0);
    // The launcher returns once the program is spawned; poll for its mark.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(marker));
    // The script writes its own $0 without a line break, so the path must match byte for byte.
    EXPECT_EQ(read(marker), program.string());
}
