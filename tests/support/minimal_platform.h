#pragma once
// Qt's minimal platform, which the Windows build's ui and app tests run on under wine (its Qt
// has no offscreen plugin). Its one screen is 240 x 320, where offscreen's is 800 x 600, and a
// window shown on it is exposed at once rather than from the event loop. Tests that place
// windows on an 800 x 600 screen, or count paints before the event loop runs, say so with
// the reason and do not run there.

#include <QGuiApplication>

inline bool on_minimal_platform() {
    return QGuiApplication::platformName() == QLatin1String("minimal");
}

#define SKIP_ON_MINIMAL_PLATFORM(why)                                                                        \
    do {                                                                                                     \
        if (on_minimal_platform())                                                                           \
            GTEST_SKIP() << "Qt's minimal platform: " << why;                                                \
    } while (0)
