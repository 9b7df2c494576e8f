// The sync's tests run an event loop without windows.
#include <QCoreApplication>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <filesystem>

#include <windows.h>

// Their folders lie under a profile named as people are, with accents and an emoji, as the
// data folder does on Windows: every path the sync makes goes through wide text.
static void take_a_profile_like_temporary_folder() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / L"José Núñez 🐸";
    std::filesystem::create_directories(dir);
    SetEnvironmentVariableW(L"TMP", dir.c_str());
    SetEnvironmentVariableW(L"TEMP", dir.c_str());
}
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    take_a_profile_like_temporary_folder();
#endif
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
