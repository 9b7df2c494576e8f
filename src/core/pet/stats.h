#pragma once
// The pet's persistent state (state.json) and the rules by which its needs, sleep,
// experience and levels change. No clock is read here: callers pass `now`.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/time.h"
#include "core/files/json_file.h"
#include "core/pet/foods.h"

namespace wobblet {

// Needs are on a scale of 0 to 100; rates are points per hour.
inline constexpr double HUNGER_SAD = 30.0;
inline constexpr double HUNGER_CRITICAL = 10.0;
inline constexpr double HP_SICK = 30.0;
inline constexpr double ENERGY_SLEEPY = 15.0;
inline constexpr double HP_FLOOR = 1.0;
inline constexpr double HP_DECAY_PER_HOUR = 6.0;
inline constexpr double HP_REGEN_PER_HOUR = 12.0;
inline constexpr double ENERGY_REGEN_PER_HOUR = 25.0;
inline constexpr double OFFLINE_CAP_HOURS = 8.0;
inline constexpr int EXP_REMINDER_DONE = 10;
inline constexpr int EXP_PET = 1;
inline constexpr int FEED_EXP_DAILY_CAP = 5;
inline constexpr int PET_EXP_COOLDOWN_MIN = 60;

// A sleeping pet wakes at this energy; the sleepy complaint starts below the other.
inline constexpr double ENERGY_WAKE = 95.0;
inline constexpr double ENERGY_DROWSY = ENERGY_SLEEPY + 10.0;

// Experience needed to go from `level` to the next: floor(50 * level^1.5); 0 below level 1.
int exp_to_next(int level);

struct PetState {
    double hunger = 100.0; // satiety: 100 is full
    double energy = 100.0;
    double hp = 100.0;
    int exp = 0;
    int level = 1;
    bool asleep = false;
    std::string last_seen; // date-time text, "" = never
    std::string fed_day;   // YYYY-MM-DD
    int fed_today = 0;
    std::string last_pet_exp; // date-time text
    std::string born;         // date-time text
    foods::Inventory inventory;
    std::string last_forage;       // date-time text
    std::string last_play;         // date-time text
    std::string last_play_invite;  // date-time text
    std::string snooze_play_until; // date-time text
    int play_wins = 0;
    int play_losses = 0;
    Json extra = Json::object(); // unknown keys of state.json, in file order

    // Derived values.
    int exp_needed() const { return exp_to_next(level); }
    double exp_ratio() const;
    double hp_ratio() const;
    double hunger_ratio() const;
    int food_count() const;

    // Missing or unreadable file: defaults. An unreadable file is copied aside first
    // (keep_unreadable_copy), so the next save cannot destroy it. Known keys with a value
    // of the wrong JSON type keep the field's default; a level below 1 is read as 1.
    static PetState load(const std::filesystem::path& path);
    // Atomic write; failures throw and leave the file as it was.
    void save(const std::filesystem::path& path) const;

    static PetState from_json(const Json& value);
    // Every field in field order, then the keys of `extra`.
    Json to_json() const;

    // "sleep", "sick", "sad" or "idle".
    std::string mood() const;
    std::optional<std::string> complaint() const;

    // Applies `hours` of decay (or sleep) in one step.
    void advance(double hours, double hunger_rate, double energy_rate);
    // Applies the time since last_seen (at most OFFLINE_CAP_HOURS) and moves last_seen to
    // `now`; returns the hours applied.
    double catch_up(LocalDateTime now, double hunger_rate, double energy_rate);

    // Returns the number of levels gained.
    int add_exp(int amount);
    int pet(LocalDateTime now);
    int reminder_done();

    // Food: rations that entered (the rest is lost); the safety-net berry; eating one ration.
    int add_food(const std::string& key, int amount = 1);
    std::optional<std::string> forage(LocalDateTime now);
    foods::FeedResult feed(const std::string& key, LocalDateTime now);
};

} // namespace wobblet
