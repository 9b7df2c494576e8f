#pragma once
// The user's settings, and the data files they live among.

#include <string>

#include "core/base/env.h"
#include "core/files/data_folder.h"
#include "core/files/json_file.h"

namespace wobblet {

struct Settings {
    std::string mode = "taskbar";
    int scale = 2;
    double anchor_x = 0.5;
    std::string screen_name;
    std::string hud_mode = "always";
    double opacity = 1.0;
    bool wander = true;
    bool sound = true;
    bool dnd_enabled = false;
    std::string dnd_start = "23:00";
    std::string dnd_end = "08:00";
    bool hide_on_fullscreen = true;
    bool autostart = false;
    double hunger_decay_per_hour = 4.0;
    double energy_decay_per_hour = 6.0;
    bool ask_to_play = false;
    std::string tint;
    Json extra = Json::object(); // unknown keys, in file order

    // A known key holding a value of the wrong JSON type keeps the field's default.
    static Settings from_json(const Json& value);
    Json to_json() const;

    // settings.json in the data folder; a file that cannot be read is copied aside first.
    static Settings load();
    void save() const;
};

} // namespace wobblet
