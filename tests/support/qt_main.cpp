// Test entry for layers that need a QApplication: Qt's offscreen platform unless told
// otherwise. The Windows build's Qt has none; its minimal platform draws into memory alike.
// Without a console (as under wine with the output in a pipe) Qt's messages would go to the
// debugger only.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
#ifdef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
