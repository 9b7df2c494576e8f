/*
 * Converts the settings between their struct, a JSON object and the settings file. load() reads
 * the file and passes it through from_json(), and save() writes what to_json() builds. Keys the
 * program does not know travel in `extra` from one to the other, so a load followed by a save
 * keeps them. Neither load() nor save() catches exceptions, so a data folder that cannot be made
 * is the caller's to handle.
 */
#include "core/files/config.h"

#include "core/files/data_folder.h"

namespace wobblet {

namespace {

// Must name every key that from_json() reads and to_json() writes. A field left out here would
// also land in `extra` on loading, and on saving that old value would overwrite the field's
// current one.
constexpr const char* SETTINGS_KEYS[] = {"mode",
                                         "scale",
                                         "anchor_x",
                                         "screen_name",
                                         "hud_mode",
                                         "opacity",
                                         "wander",
                                         "sound",
                                         "dnd_enabled",
                                         "dnd_start",
                                         "dnd_end",
                                         "hide_on_fullscreen",
                                         "autostart",
                                         "hunger_decay_per_hour",
                                         "energy_decay_per_hour",
                                         "ask_to_play",
                                         "tint"};

} // namespace

Settings Settings::from_json(const Json& value) {
    // Starts from the defaults, which stay wherever the JSON has nothing usable: {"scale": "3",
    // "foo": 1} leaves scale at 2 and puts foo in `extra`. Anything but an object gives the
    // defaults alone.
    Settings s;
    if (!value.is_object())
        return s;
    read_field(value, "mode", s.mode);
    read_field(value, "scale", s.scale);
    read_field(value, "anchor_x", s.anchor_x);
    read_field(value, "screen_name", s.screen_name);
    read_field(value, "hud_mode", s.hud_mode);
    read_field(value, "opacity", s.opacity);
    read_field(value, "wander", s.wander);
    read_field(value, "sound", s.sound);
    read_field(value, "dnd_enabled", s.dnd_enabled);
    read_field(value, "dnd_start", s.dnd_start);
    read_field(value, "dnd_end", s.dnd_end);
    read_field(value, "hide_on_fullscreen", s.hide_on_fullscreen);
    read_field(value, "autostart", s.autostart);
    read_field(value, "hunger_decay_per_hour", s.hunger_decay_per_hour);
    read_field(value, "energy_decay_per_hour", s.energy_decay_per_hour);
    read_field(value, "ask_to_play", s.ask_to_play);
    read_field(value, "tint", s.tint);
    s.extra = unknown_members(value, SETTINGS_KEYS);
    return s;
}

Json Settings::to_json() const {
    Json j = Json::object();
    j["mode"] = mode;
    j["scale"] = scale;
    j["anchor_x"] = anchor_x;
    j["screen_name"] = screen_name;
    j["hud_mode"] = hud_mode;
    j["opacity"] = opacity;
    j["wander"] = wander;
    j["sound"] = sound;
    j["dnd_enabled"] = dnd_enabled;
    j["dnd_start"] = dnd_start;
    j["dnd_end"] = dnd_end;
    j["hide_on_fullscreen"] = hide_on_fullscreen;
    j["autostart"] = autostart;
    j["hunger_decay_per_hour"] = hunger_decay_per_hour;
    j["energy_decay_per_hour"] = energy_decay_per_hour;
    j["ask_to_play"] = ask_to_play;
    j["tint"] = tint;
    // Filtered again because `extra` is a public member and may have changed since from_json()
    // filled it. With "scale" put in it by hand, the scale field still wins.
    Json kept = unknown_members(extra, SETTINGS_KEYS); // never lets a kept key replace a field
    for (auto it = kept.begin(); it != kept.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

Settings Settings::load() {
    return from_json(read_data_object(settings_path()));
}

void Settings::save() const {
    write_json_atomic(settings_path(), to_json());
}

} // namespace wobblet
