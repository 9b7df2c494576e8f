/*
 * Decides whether a fullscreen program blocks the pet, using only rectangles and facts gathered
 * beforehand. decide_blocking asks fullscreen_monitor which monitor the foreground window fills,
 * then compares it with the one monitor_of finds for the pet. Both answers are indexes, so they
 * must come from the same monitor list.
 */
#include "platform/fullscreen.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace wobblet {

namespace {

std::int64_t overlap_area(const Rect& a, const Rect& b) {
    // Edges are inclusive, hence the + 1: columns 100 to 199 make 100. The 64-bit operands keep
    // the subtraction from overflowing.
    const std::int64_t w =
        std::int64_t{std::min(a.right(), b.right())} - std::int64_t{std::max(a.left, b.left)} + 1;
    const std::int64_t h =
        std::int64_t{std::min(a.bottom(), b.bottom())} - std::int64_t{std::max(a.top, b.top)} + 1;
    // Both signs are tested because two negative extents, say -5 and -4, would multiply to a
    // positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared gap between two rectangles; 0 when they touch or overlap.
std::int64_t gap(const Rect& a, const Rect& b) {
    // Counts the pixels in between: an edge at 99 and a neighbour starting at 100 give 0. Squares
    // order distances correctly without a root.
    const std::int64_t dx = std::max<std::int64_t>(
        {0, std::int64_t{b.left} - a.right() - 1, std::int64_t{a.left} - b.right() - 1});
    const std::int64_t dy = std::max<std::int64_t>(
        {0, std::int64_t{b.top} - a.bottom() - 1, std::int64_t{a.top} - b.bottom() - 1});
    return dx * dx + dy * dy;
}

} // namespace

std::optional<std::size_t> monitor_of(const Rect& rect, std::span<const Rect> monitors) {
    std::optional<std::size_t> best;
    std::int64_t best_area = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::int64_t area = overlap_area(rect, monitors[i]);
        // Strictly greater, so equal overlaps keep the earlier monitor and a zero overlap never
        // selects one.
        if (area > best_area) {
            best_area = area;
            best = i;
        }
    }
    if (best)
        return best;
    std::int64_t best_gap = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::int64_t g = gap(rect, monitors[i]);
        if (g < best_gap) {
            best_gap = g;
            best = i;
        }
    }
    return best;
}

bool covers(const Rect& window, const Rect& monitor) {
    return window.left <= monitor.left && window.top <= monitor.top && window.right() >= monitor.right() &&
           window.bottom() >= monitor.bottom();
}

std::optional<std::size_t> fullscreen_monitor(const ForegroundWindow& fg, std::span<const Rect> monitors) {
    if (fg.id == 0 || fg.shell || !fg.frame)
        return std::nullopt;
    auto monitor = monitor_of(*fg.frame, monitors);
    if (!monitor)
        return std::nullopt;
    // A window the window manager made fullscreen counts even if it was maximised before.
    if (fg.fullscreen_state)
        return monitor;
    if (fg.maximised || !covers(*fg.frame, monitors[*monitor]))
        return std::nullopt;
    return monitor;
}

bool decide_blocking(const ForegroundWindow& fg, NativeWindow target, const std::optional<Rect>& target_frame,
                     std::span<const Rect> monitors) {
    if (fg.id == 0 || fg.id == target || !target_frame)
        return false;
    auto covered = fullscreen_monitor(fg, monitors);
    // The first test matters: with no monitors both sides are empty, and two empty optionals
    // compare equal.
    return covered && covered == monitor_of(*target_frame, monitors);
}

} // namespace wobblet
