#pragma once
// Qt's minimal platform, which the Windows build's ui and app tests run on under wine (its Qt
// has no offscreen plugin). Where it differs from offscreen:
// - its one screen is 240 x 320 (offscreen's is 800 x 800): tests place windows relative to
//   the screen they run on;
// - a window shown on it is exposed and painted inside show(), not from the event loop;
// - a native window's new geometry is kept but never reported back: QWindow::setPosition()
//   sends the widget no move event.
// A test whose premise it cannot give says so with the reason and does not run there.

#include <QGuiApplication>

inline bool on_minimal_platform() {
    return QGuiApplication::platformName() == QLatin1String("minimal");
}

#define SKIP_ON_MINIMAL_PLATFORM(why)                                                                        \
    do {                                                                                                     \
        if (on_minimal_platform())                                                                           \
            GTEST_SKIP() << "Qt's minimal platform: " << why;                                                \
    } while (0)
