#pragma once
// The watched calendar file's setting, "calendar_file" in settings.json: a path, absent
// when off. It lives among the settings' kept keys, so a settings.json without it is
// written exactly as before.

#include <cstddef>
#include <string>

#include "core/files/config.h"

namespace wobblet {

inline constexpr const char* CALENDAR_FILE_KEY = "calendar_file";

inline std::string calendar_file(const Settings& settings) {
    auto it = settings.extra.find(CALENDAR_FILE_KEY);
    return it != settings.extra.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline void set_calendar_file(Settings& settings, const std::string& path) {
    if (path.empty())
        settings.extra.erase(CALENDAR_FILE_KEY);
    else
        settings.extra[CALENDAR_FILE_KEY] = path;
}

// What an export says it did: "Exportados 3 recordatorios a agenda.ics".
inline std::string exported_text(std::size_t count, const std::string& where) {
    return (count == 1 ? "Exportado 1 recordatorio a "
                       : "Exportados " + std::to_string(count) + " recordatorios a ") +
           where;
}

// Why an export does not go where it was asked: onto a file of the program's own.
inline std::string export_refused_text(const std::string& where) {
    return where + " es un archivo de datos de Wobblet; no lo cambio por un calendario (elige otro "
                   "nombre, por ejemplo recordatorios.ics)";
}

} // namespace wobblet
