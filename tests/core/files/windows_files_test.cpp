// Windows only: wide paths and environment, CR LF data files, MoveFileExW replacement.
#ifdef _WIN32
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>
#include <windows.h>

#include "core/base/wide_text.h"
#include "core/files/config.h"
#include "core/reminders/reminder_store.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace wobblet {
namespace {

// A folder name no ANSI code page holds: accents and an emoji.
const fs::path ODD_NAME = fs::path(L"Jos\u00e9 \u00f1and\u00fa \U0001F353");

class WideData : public ::testing::Test {
protected:
    void SetUp() override { saved_ = {testenv::get("WOBBLET_DATA_DIR"), testenv::get("APPDATA")}; }
    void TearDown() override {
        testenv::put("WOBBLET_DATA_DIR", saved_[0]);
        testenv::put("APPDATA", saved_[1]);
    }
    TempDir tmp_;
    std::array<std::optional<std::string>, 2> saved_;
};

TEST_F(WideData, DataFolderFromAWideOverrideHoldsEveryFile) {
    const fs::path dir = tmp_.path() / ODD_NAME / "datos";
    testenv::put("WOBBLET_DATA_DIR", path_text(dir));
    ASSERT_EQ(data_dir(), dir);
    EXPECT_TRUE(fs::is_directory(dir));

    Settings s;
    s.tint = "#ff8800";
    s.save();
    EXPECT_EQ(Settings::load().tint, "#ff8800");

    ReminderStore store(reminders_path(), *parse_iso(std::string_view{"2025-03-07T12:00:00"}));
    store.add(Reminder("Llamar a José 📞", *parse_iso(std::string_view{"2025-03-08T09:00:00"}),
                       *parse_iso(std::string_view{"2025-03-07T12:00:00"})));
    ReminderStore again(reminders_path(), *parse_iso(std::string_view{"2025-03-07T12:00:00"}));
    ASSERT_EQ(again.items.size(), 1u);
    EXPECT_EQ(again.items[0].text, "Llamar a José 📞");
}

TEST_F(WideData, AppdataProfileWithAnAccent) {
    testenv::put("WOBBLET_DATA_DIR", std::nullopt);
    const fs::path appdata = tmp_.path() / L"Users" / L"Jos\u00e9" / L"AppData" / L"Roaming";
    testenv::put("APPDATA", path_text(appdata));
    EXPECT_EQ(data_dir(), appdata / "Wobblet");
    EXPECT_TRUE(fs::is_directory(appdata / "Wobblet"));
}

TEST_F(WideData, ErrorsAboutWidePathsAreMessagesNotNewErrors) {
    const fs::path odd = tmp_.path() / ODD_NAME;
    fs::create_directories(odd);
    std::ofstream(odd / "archivo") << "x";

    testenv::put("WOBBLET_DATA_DIR", path_text(odd / "archivo" / "sub"));
    try {
        data_dir();
        ADD_FAILURE() << "a folder inside a file was made";
    } catch (const fs::filesystem_error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        EXPECT_NE(path_text(e.path1()).find("José"), std::string::npos);
    }

    // The final replace fails on a folder in the target's place; the message names it in UTF-8.
    const fs::path blocked = odd / "bloqueado.json";
    fs::create_directories(blocked / "dentro");
    try {
        write_json_atomic(blocked, Json::array());
        ADD_FAILURE() << "replaced a folder";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(path_text(blocked)), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(odd), fs::directory_iterator{}), 2)
        << "no temporary left behind";
}

// Profiles named outside the ANSI code page, set in the process's own (UTF-16) environment
// as the system sets a user's USERPROFILE and APPDATA; the C runtime's copies do not see or
// keep them whole.
TEST(WideEnvironment, ValuesOutsideTheAnsiCodePageComeBackWhole) {
    const std::string name = "WOBBLET_TEST_WIDE_" + std::to_string(GetCurrentProcessId());
    const std::wstring wide_name(name.begin(), name.end());
    struct Case {
        const wchar_t* value;
        std::optional<std::string> text;
    } cases[] = {
        {L"C:\\Users\\Ay\u015fe", "C:\\Users\\Ayşe"},
        {L"C:\\Users\\\u738b", "C:\\Users\\王"},
        {L"C:\\Users\\Jos\u00e9 \U0001F353", "C:\\Users\\José 🍓"},
        {L"", ""},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetEnvironmentVariableW(wide_name.c_str(), c.value));
        EXPECT_EQ(env_text(name.c_str()), c.text) << (c.text ? *c.text : "(unset)");
        const auto path = env_path(name.c_str());
        if (c.text && !c.text->empty())
            EXPECT_EQ(path, std::optional<fs::path>(c.value)) << *c.text;
        else
            EXPECT_EQ(path, std::nullopt) << "unset or empty names no folder";
    }
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
}

// Every text the Windows API takes or gives passes through these two; a broken sequence must
// come through as U+FFFD rather than end the text or throw.
TEST(WideText, ConvertsBothWaysAndReplacesBrokenSequences) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    } round_trips[] = {
        {"", L""},
        {"Ayşe", L"Ay\u015fe"},
        {"王", L"\u738b"},
        {"José 🍓", L"Jos\u00e9 \U0001F353"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : round_trips) {
        EXPECT_EQ(wide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(utf8(c.wide), c.utf8) << c.utf8;
    }
    EXPECT_EQ(wide(std::string{'a', '\xff', 'b'}), L"a\ufffdb") << "a stray byte";
    // Windows versions differ on one U+FFFD or one per byte here.
    const std::wstring cut = wide("\xe7\x8e");
    EXPECT_TRUE(!cut.empty() && cut.find_first_not_of(L'\ufffd') == std::wstring::npos)
        << "a character cut short";
    EXPECT_EQ(utf8(std::wstring{L'a', wchar_t(0xD83D), L'b'}), "a\xEF\xBF\xBD" + std::string("b"))
        << "a lone surrogate";
}

// What cmd's echo, an ANSI file or another program wrote in one of Windows' code pages.
TEST(WideText, FromTheConsoleAndSystemCodePages) {
    EXPECT_EQ(utf8_from_code_page("contrase\xA4" "a \x80", 850), "contraseña Ç");
    EXPECT_EQ(utf8_from_code_page("contrase\xF1" "a \x80", 1252), "contraseña €");
    EXPECT_EQ(utf8_from_code_page("", 850), "");
}

TEST_F(WideData, AppdataOfAProfileOutsideTheAnsiCodePage) {
    const fs::path appdata = tmp_.path() / L"Users" / L"\u738b" / L"AppData" / L"Roaming";
    ASSERT_TRUE(SetEnvironmentVariableW(L"WOBBLET_DATA_DIR", nullptr));
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appdata.c_str()));
    EXPECT_EQ(data_dir(), appdata / "Wobblet");
    EXPECT_TRUE(fs::is_directory(appdata / "Wobblet"));
}

TEST(WindowsLineEnds, DataFilesUseCrLfAndOwnWritesAreNoOutsideEdits) {
    TempDir tmp;
    const fs::path file = tmp.path() / "reminders.json";
    const auto now = *parse_iso(std::string_view{"2025-03-07T12:00:00"});
    ReminderStore store(file, now);
    store.add(Reminder("Regar", *parse_iso(std::string_view{"2025-03-08T09:00:00"}), now));
    const std::string text = slurp(file);
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    std::size_t lone = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        lone += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    EXPECT_EQ(lone, 0u) << "every line ends in CR LF";
    EXPECT_NE(text.back(), '\n') << "no final line end";
    EXPECT_FALSE(store.changed_on_disk()) << "the program's own write";

    // The same text with LF only (an editor's choice) is the same list.
    std::string lf;
    for (char c : text)
        if (c != '\r')
            lf += c;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << lf;
    EXPECT_FALSE(store.changed_on_disk());
}

} // namespace
} // namespace wobblet
#endif
