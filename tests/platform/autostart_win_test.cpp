// The Run value in the real registry of the wine prefix, under names of the test's own.
#include <system_error>

#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "platform/win32.h"
#include "win/win_test_support.h"

using namespace wobblet;

namespace {

// The raw value as the registry holds it: type and text; nullopt when missing.
struct Raw {
    // The registry's own type code, so a test can tell REG_SZ from REG_EXPAND_SZ; raw() has the
    // query fill it in.
    DWORD type = 0;
    std::wstring text;
};

// Reads the value through the registry API directly, not through is_enabled(), so the tests have a
// second witness to what set_enabled() wrote. A missing key and a missing value both come back as
// nullopt.
std::optional<Raw> raw(const RunValue& v) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::wide(v.key).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    Raw r;
    wchar_t buf[2048];
    // In bytes on the way in and on the way out: 4096 here, as a Windows wchar_t has two. Data
    // longer than that makes the query fail, and raw() then answers nullopt.
    DWORD size = sizeof buf;
    LSTATUS s = RegQueryValueExW(key, win32::wide(v.name).c_str(), nullptr, &r.type,
                                 reinterpret_cast<BYTE*>(buf), &size);
    // Closed before the result is looked at, so the early return below leaks no handle.
    RegCloseKey(key);
    if (s != ERROR_SUCCESS)
        return std::nullopt;
    // The registry stores the terminator only if the writer counted it. The byte count is
    // therefore halved to get characters, and the loop below drops trailing NULs, so that `x`
    // stored with or without one compares equal.
    r.text.assign(buf, size / sizeof(wchar_t));
    while (!r.text.empty() && r.text.back() == L'\0')
        r.text.pop_back();
    return r;
}

// Writes data that set_enabled() would not: another program's path, another type, no terminator.
// The ASSERT inside leaves only this helper, not the test that called it.
void put(const RunValue& v, DWORD type, const std::wstring& data, bool with_terminator = true) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, win32::wide(v.key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The terminator is counted by hand because the registry stores exactly the bytes it is told.
    // L"x" with its terminator is (1 + 1) * 2 = 4 bytes; L"" without one is 0 bytes, a value that
    // exists but holds no data.
    const DWORD bytes = static_cast<DWORD>((data.size() + (with_terminator ? 1 : 0)) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(key, win32::wide(v.name).c_str(), 0, type,
                             reinterpret_cast<const BYTE*>(data.c_str()), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class RunKey : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so no test command is left in the real Run key. Tests
    // that already deleted the value are fine: the result of the delete is ignored.
    void TearDown() override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::wide(value.key).c_str(), 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(key, win32::wide(value.name).c_str());
            RegCloseKey(key);
        }
    }
    // The real Run key, but a name of the test's own: the user's entry is neither read nor written
    // through it.
    RunValue value{RUN_KEY, wintest::unique_name("Wobblet")};
};

} // namespace

TEST_F(RunKey, WrittenReadReplacedDeletedAndDeletedAgain) {
    EXPECT_FALSE(is_enabled(value));

    set_enabled(value, true);
    auto written = raw(value);
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(written);
    EXPECT_EQ(written->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(win32::utf8(written->text), launch_command());
    EXPECT_TRUE(is_enabled(value));
    wintest::answered("Run value written as type " + std::to_string(written->type) + ": " +
                      win32::utf8(written->text));

    // Another program's path under the same name still counts, and enabling replaces it.
    put(value, REG_SZ, L"\"C:\\Otro\\programa.exe\"");
    EXPECT_TRUE(is_enabled(value));
    set_enabled(value, true);
    EXPECT_EQ(win32::utf8(raw(value)->text), launch_command());

    set_enabled(value, false);
    EXPECT_FALSE(raw(value));
    EXPECT_FALSE(is_enabled(value));

    // Deleting a value that is not there is no error.
    HKEY key = nullptr;
    // Opened by hand so that the system's own answer to a second delete can be recorded next to
    // what set_enabled() makes of it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, win32::wide(value.key).c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    const LSTATUS again = RegDeleteValueW(key, win32::wide(value.name).c_str());
    RegCloseKey(key);
    // Recorded, not asserted. The rule under test is the next line: disabling what is already
    // disabled must not throw.
    wintest::answered("RegDeleteValueW of a missing value: " + std::to_string(again));
    EXPECT_NO_THROW(set_enabled(value, false));
}

// The program's switch (is_enabled(), set_enabled(bool)) goes to the value put in its place,
// and the user's own "Wobblet" is left alone.
TEST_F(RunKey, TheProgramsSwitchGoesToTheValuePutInItsPlace) {
    // Puts the default backend back however the test ends, even by an exception. Its destructor
    // runs when the body is left, before TearDown().
    struct Restore {
        ~Restore() { set_autostart_backend({}); }
    } restore;
    // Taken before the backend is replaced and compared again below: whatever the user's setting
    // is, the test has to find it unchanged.
    const bool users = is_enabled(RunValue{});
    set_autostart_backend(run_value_backend(value));
    EXPECT_FALSE(is_enabled());
    set_enabled(true);
    EXPECT_TRUE(is_enabled());
    EXPECT_EQ(win32::utf8(raw(value)->text), launch_command());
    EXPECT_EQ(is_enabled(RunValue{}), users);
    set_enabled(false);
    EXPECT_FALSE(raw(value));
    EXPECT_FALSE(is_enabled());

    // Failures come through as they are.
    set_autostart_backend(run_value_backend({RUN_KEY, std::string(20000, 'v')}));
    EXPECT_THROW(set_enabled(true), AutostartError);

    // Put back, the switch reads the user's value again.
    set_autostart_backend({});
    // Written through the overload that names its value, not through the switch. Were the switch
    // still aimed at the test's value, it would now read true, which shows wherever the user's own
    // is off.
    set_enabled(value, true);
    EXPECT_EQ(is_enabled(), users);
}

// A value counts as enabled when it holds some text, whatever that text says. Neither the type nor
// a missing terminator changes the answer.
TEST_F(RunKey, EmptyDataIsNotEnabled) {
    struct Case {
        const char* what;
        DWORD type;
        std::wstring data;
        bool terminator;
        bool enabled;
    };
    // The first two differ only in the registry: a lone terminator of 2 bytes against 0 bytes.
    // Both must read as not enabled.
    const Case cases[] = {
        {"empty text", REG_SZ, L"", true, false},
        {"no data at all", REG_SZ, L"", false, false},
        {"one character", REG_SZ, L"x", true, true},
        {"text without its terminator", REG_SZ, L"\"C:\\a.exe\"", false, true},
        {"expandable text", REG_EXPAND_SZ, L"%SystemRoot%\\a.exe", true, true},
    };
    for (const auto& c : cases) {
        // Each round overwrites the value of the round before, so nothing needs deleting in
        // between.
        put(value, c.type, c.data, c.terminator);
        EXPECT_EQ(is_enabled(value), c.enabled) << c.what;
    }
}

TEST(RunKeyMissing, ReadsAsNotEnabledAndIsCreatedByEnabling) {
    // A parent of the test's own, so the key is surely absent at the start; the real Run key could
    // not be removed to try this.
    const std::string parent = "Software\\" + wintest::unique_name("WobbletTest");
    const RunValue value{parent + "\\Run", RUN_VALUE_NAME};
    EXPECT_FALSE(is_enabled(value));
    EXPECT_NO_THROW(set_enabled(value, false)) << "no key, no value: nothing to delete";
    // Has to create two levels, the parent and Run beneath it, before it can write the value.
    set_enabled(value, true);
    EXPECT_TRUE(is_enabled(value));
    // Removes the parent with everything under it. Success also shows that the key was really
    // created.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, win32::wide(parent).c_str()), ERROR_SUCCESS);
}

TEST(RunKeyFailure, IsReportedWhenTheValueCannotBeWritten) {
    // Value names are limited to 16383 characters: the registry refuses the write.
    const RunValue too_long{"Software\\" + wintest::unique_name("WobbletTest"), std::string(20000, 'v')};
    // A try block instead of EXPECT_THROW, as the code and the text of the exception are examined
    // too. An exception of another type escapes and fails the test.
    try {
        set_enabled(too_long, true);
        ADD_FAILURE() << "an oversized value name was accepted";
    } catch (const AutostartError& e) {
        wintest::answered(std::string("RegSetValueExW with a 20000-character name: ") +
                          std::to_string(e.code().value()) + ", " + e.what());
        EXPECT_NE(e.code().value(), 0);
        // What failed in Spanish, then the system's own text for the code.
        const std::string failed = "no se pudo escribir el valor «" + too_long.name + "» del registro: ";
        const std::string what = e.what();
        EXPECT_TRUE(what.starts_with(failed));
        // substr() throws when its start lies past the end. With min(), a message shorter than the
        // prefix yields an empty string and a plain mismatch instead.
        EXPECT_EQ(what.substr(std::min(what.size(), failed.size())),
                  win32::system_message(static_cast<DWORD>(e.code().value())));
    }
    // The key may have been created before the value was refused. The result is ignored because it
    // may equally not exist.
    RegDeleteTreeW(HKEY_CURRENT_USER, win32::wide(too_long.key).c_str());
}

TEST(LaunchCommand, IsTheExecutablesAbsolutePathInDoubleQuotes) {
    const std::string command = launch_command();
    // Needed before front(), back() and the substr() below, which assume both quotes are there: a
    // 10-character `"C:\a.exe"` leaves the 8 characters between them.
    ASSERT_GE(command.size(), 2u);
    EXPECT_EQ(command.front(), '"');
    EXPECT_EQ(command.back(), '"');
    const std::string inner = command.substr(1, command.size() - 2);
    EXPECT_EQ(inner.find('"'), std::string::npos) << "nothing else quoted, no arguments";
    EXPECT_EQ(inner, win32::utf8(win32::executable_path()));
    const std::filesystem::path path(win32::wide(inner));
    EXPECT_TRUE(path.is_absolute()) << inner;
    // Holds because the path is that of the running test program itself, which must exist on disk.
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << inner;
    EXPECT_EQ(path.extension(), ".exe");
    wintest::answered("launch_command: " + command);
}
