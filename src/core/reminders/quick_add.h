#pragma once
// Reminders written as one line of Spanish: "mañana a las 9 llamar a Ana".

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/time.h"
#include "core/files/json_file.h"

namespace wobblet {

// What a line describes, in the forms reminders.json and the panel's editor use.
struct QuickReminder {
    std::string text;
    LocalDateTime due{};
    std::optional<Json> repeat; // absent = once
};

// Why a line could not be read, in Spanish, naming the piece that is wrong.
struct QuickLineError {
    std::string message;
};

// Reads one line against `now` (local wall-clock time).
std::variant<QuickReminder, QuickLineError> read_quick_line(std::string_view line, LocalDateTime now);

// How a reading is shown before it is added: "Mañana, 17/12 09:00 · Una vez · «Llamar a Ana»".
std::string describe_quick_reminder(const QuickReminder& reminder, LocalDateTime now);

} // namespace wobblet
