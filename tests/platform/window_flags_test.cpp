// The X11 calls themselves are exercised in the test desktop (tests/e2e); here, what must
// hold without any window system.
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/window_flags.h"

using namespace wobblet;

TEST(WindowFlags, PlatformChoiceBeforeTheApplicationRespectsTheUsersChoice) {
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    set_dpi_awareness();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb;wayland");
    qputenv("QT_QPA_PLATFORM", "wayland");
    set_dpi_awareness();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland");
    qputenv("QT_QPA_PLATFORM", saved);
}

TEST(WindowFlags, OffX11NoShapeAndNoFailure) {
    // The tests run on Qt's offscreen platform.
    QWidget w(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    w.resize(50, 50);
    const NativeWindow id = w.winId();
    apply_overlay_styles(id, true);
    set_click_through(id, false);
    raise_topmost(id);
    apply_overlay_styles(0, true);
    set_click_through(0, true);
    raise_topmost(0);
    EXPECT_FALSE(compositor_running());
    update_shape_fallback(&w, QRegion(0, 0, 10, 10), false);
    EXPECT_TRUE(w.mask().isEmpty()) << "the shape fallback is for X11 without a compositor only";
    update_shape_fallback(nullptr, QRegion(0, 0, 10, 10), false);
    // No input shape here: the caller falls back to polling the cursor.
    EXPECT_FALSE(set_input_shape(id, QRegion(0, 0, 10, 10)));
    EXPECT_FALSE(set_input_shape(0, QRegion(0, 0, 10, 10)));
    EXPECT_FALSE(left_button_held());
}
