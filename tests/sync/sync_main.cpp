// The sync's tests run an event loop without windows.
#include <cstdio>

#include <QCoreApplication>
#include <QLockFile>
#include <QThread>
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

// --hold-lock PATH: takes the lock file as a sync does and keeps it until killed.
static int hold_lock(const QString& path) {
    QLockFile lock(path);
    if (!lock.tryLock(10000))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

int main(int argc, char** argv) {
#ifdef _WIN32
    take_a_profile_like_temporary_folder();
#endif
    QCoreApplication app(argc, argv);
    // The path as Windows passes it, in wide text.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--hold-lock"))
        return hold_lock(args[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
