/*
 * Moves the pet's needs, sleep, experience and food forward from the times and amounts callers
 * supply, and converts that state to and from JSON. catch_up() turns the time since the last call
 * into hours for advance(). feed(), pet() and reminder_done() hand their experience to add_exp(),
 * which turns it into levels. Food enters through add_food(), also used by forage(), and leaves
 * through feed().
 */
#include "core/pet/stats.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace wobblet {

namespace {

// A new field belongs here as well as in from_json() and to_json(). If it were missing here, its
// key would also be collected into extra, and that old copy would overwrite the field's value on
// the next save.
constexpr std::array<const char*, 18> FIELD_KEYS = {"hunger",
                                                    "energy",
                                                    "hp",
                                                    "exp",
                                                    "level",
                                                    "asleep",
                                                    "last_seen",
                                                    "fed_day",
                                                    "fed_today",
                                                    "last_pet_exp",
                                                    "born",
                                                    "inventory",
                                                    "last_forage",
                                                    "last_play",
                                                    "last_play_invite",
                                                    "snooze_play_until",
                                                    "play_wins",
                                                    "play_losses"};

// Fills a fresh inventory and replaces the field only at the end. A value that is not an object
// leaves the field alone; a member whose count json_int() rejects is dropped without affecting the
// others.
void read_field(const Json& obj, const char* key, foods::Inventory& field) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_object())
        return;
    foods::Inventory inv;
    for (auto m = it->begin(); m != it->end(); ++m)
        if (auto n = json_int(m.value()))
            inv.set(m.key(), *n);
    field = std::move(inv);
}

// Whether `now` is still inside a wait of `span` that started at `since`. A start later
// than `now` (the clock was set back) holds nothing back, so a changed clock cannot stall
// the rule for as long as it was moved.
template <typename Duration> bool within(const std::string& since, LocalDateTime now, Duration span) {
    // A stamp that cannot be parsed means no wait. The far end is open: with a span of 60 minutes,
    // 59 minutes still hold back and exactly 60 do not.
    auto t = parse_iso(since);
    return t && now >= *t && now - *t < span;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

int exp_to_next(int level) {
    if (level < 1)
        return 0;
    double l = static_cast<double>(level);
    // level * sqrt(level) is level^1.5 without a call to pow: level 4 needs 50 * 4 * 2 = 400.
    double need = std::floor(50.0 * l * std::sqrt(l));
    // Compared while still a double, because converting a double beyond the range of int is
    // undefined.
    return need >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(need);
}

double PetState::exp_ratio() const {
    int need = exp_needed();
    // A level below 1 needs 0, which must not become the divisor.
    if (need == 0)
        return 0.0;
    return clamp01(static_cast<double>(exp) / static_cast<double>(need));
}

double PetState::hp_ratio() const {
    return clamp01(hp / 100.0);
}

double PetState::hunger_ratio() const {
    return clamp01(hunger / 100.0);
}

int PetState::food_count() const {
    // The wide sum keeps large counts read from the file from overflowing, and skipping negative
    // ones keeps them from cancelling food that is held.
    long long sum = 0;
    for (const auto& [key, count] : inventory)
        if (count > 0)
            sum += count;
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

PetState PetState::from_json(const Json& value) {
    PetState s;
    if (!value.is_object())
        return s;
    read_field(value, "hunger", s.hunger);
    read_field(value, "energy", s.energy);
    read_field(value, "hp", s.hp);
    read_field(value, "exp", s.exp);
    read_field(value, "level", s.level);
    read_field(value, "asleep", s.asleep);
    read_field(value, "last_seen", s.last_seen);
    read_field(value, "fed_day", s.fed_day);
    read_field(value, "fed_today", s.fed_today);
    read_field(value, "last_pet_exp", s.last_pet_exp);
    read_field(value, "born", s.born);
    read_field(value, "inventory", s.inventory);
    read_field(value, "last_forage", s.last_forage);
    read_field(value, "last_play", s.last_play);
    read_field(value, "last_play_invite", s.last_play_invite);
    read_field(value, "snooze_play_until", s.snooze_play_until);
    read_field(value, "play_wins", s.play_wins);
    read_field(value, "play_losses", s.play_losses);
    // Levels start at 1; a lower stored level would make the level curve meaningless.
    s.level = std::max(s.level, 1);
    s.extra = unknown_members(value, FIELD_KEYS);
    return s;
}

Json PetState::to_json() const {
    Json j = Json::object();
    j["hunger"] = hunger;
    j["energy"] = energy;
    j["hp"] = hp;
    j["exp"] = exp;
    j["level"] = level;
    j["asleep"] = asleep;
    j["last_seen"] = last_seen;
    j["fed_day"] = fed_day;
    j["fed_today"] = fed_today;
    j["last_pet_exp"] = last_pet_exp;
    j["born"] = born;
    Json inv = Json::object();
    for (const auto& [key, count] : inventory)
        inv[key] = count;
    j["inventory"] = std::move(inv);
    j["last_forage"] = last_forage;
    j["last_play"] = last_play;
    j["last_play_invite"] = last_play_invite;
    j["snooze_play_until"] = snooze_play_until;
    j["play_wins"] = play_wins;
    j["play_losses"] = play_losses;
    Json kept = unknown_members(extra, FIELD_KEYS); // never lets a kept key replace a field
    for (auto it = kept.begin(); it != kept.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

PetState PetState::load(const std::filesystem::path& path) {
    return from_json(read_data_object(path));
}

void PetState::save(const std::filesystem::path& path) const {
    write_json_atomic(path, to_json());
}

std::string PetState::mood() const {
    // The order is the priority: a sleeping pet with 5 hp still shows "sleep", and sickness hides
    // hunger.
    if (asleep)
        return "sleep";
    if (hp < HP_SICK)
        return "sick";
    if (hunger < HUNGER_SAD)
        return "sad";
    return "idle";
}

std::optional<std::string> PetState::complaint() const {
    if (asleep)
        return std::nullopt;
    // Must precede the plain critical-hunger test, which would otherwise catch this case too.
    if (hunger < HUNGER_CRITICAL && food_count() == 0)
        return "Tengo hambre y no queda comida... completa un recordatorio 🥺";
    if (hunger < HUNGER_CRITICAL)
        return "Tengo MUCHA hambre... 🥺";
    if (hp < HP_SICK)
        return "No me siento muy bien...";
    if (hunger < HUNGER_SAD)
        return "¿Me das algo de comer?";
    if (energy < ENERGY_DROWSY)
        return "Me estoy quedando dormido...";
    return std::nullopt;
}

void PetState::advance(double hours, double hunger_rate, double energy_rate) {
    // Written as a negation so that NaN is refused along with zero and negative hours.
    if (!(hours > 0.0))
        return;
    hunger = std::max(0.0, hunger - hunger_rate * hours);
    // The state at the start governs the whole step, and a switch takes effect from the next call.
    // Asleep at 20 energy, two hours give 70 and the pet sleeps on; three give 95 and it wakes.
    if (asleep) {
        energy = std::min(100.0, energy + ENERGY_REGEN_PER_HOUR * hours);
        if (energy >= ENERGY_WAKE)
            asleep = false;
    } else {
        energy = std::max(0.0, energy - energy_rate * hours);
        if (energy <= ENERGY_SLEEPY)
            asleep = true;
    }
    // Judged on the satiety left after this step's decay. Up to 10 health falls, above 30 it
    // recovers, and in between it stays put.
    if (hunger <= HUNGER_CRITICAL)
        hp = std::max(HP_FLOOR, hp - HP_DECAY_PER_HOUR * hours);
    else if (hunger > HUNGER_SAD)
        hp = std::min(100.0, hp + HP_REGEN_PER_HOUR * hours);
}

double PetState::catch_up(LocalDateTime now, double hunger_rate, double energy_rate) {
    // Measured to the whole second that is stored, so a fraction of a second is counted by
    // the next call and never twice.
    now = std::chrono::floor<std::chrono::seconds>(now);
    auto previous = parse_iso(last_seen);
    // Stored before the early returns, so after an unreadable stamp or a clock set back the next
    // call measures from here.
    last_seen = to_iso(now);
    if (!previous) {
        if (born.empty())
            born = last_seen;
        return 0.0;
    }
    double hours = hours_between(*previous, now);
    if (!(hours > 0.0))
        return 0.0;
    // Time beyond the cap is lost, since last_seen already stands at now: 20 hours away count as
    // 8.
    hours = std::min(hours, OFFLINE_CAP_HOURS);
    advance(hours, hunger_rate, energy_rate);
    return hours;
}

int PetState::add_exp(int amount) {
    if (amount <= 0)
        return 0;
    long long total = static_cast<long long>(exp) + amount;
    int gained = 0;
    // What is left over carries into the next level: at level 1 with 45 points, adding 10 makes
    // 55, spends 50 and leaves level 2 with 5. The need is recomputed on each turn, so one large
    // amount can raise several levels.
    for (int need = exp_to_next(level); total >= need; need = exp_to_next(level)) {
        total -= need;
        ++level;
        ++gained;
    }
    exp = static_cast<int>(std::min<long long>(total, INT_MAX));
    return gained;
}

int PetState::pet(LocalDateTime now) {
    bool was_asleep = asleep;
    // Petting a sleeping pet only wakes it. No cooldown starts, so the next call can already earn
    // experience.
    asleep = false;
    if (was_asleep)
        return 0;
    if (within(last_pet_exp, now, std::chrono::minutes(PET_EXP_COOLDOWN_MIN)))
        return 0;
    last_pet_exp = to_iso(now);
    return add_exp(EXP_PET);
}

int PetState::reminder_done() {
    return add_exp(EXP_REMINDER_DONE);
}

int PetState::add_food(const std::string& key, int amount) {
    if (!foods::get(key) || amount <= 0)
        return 0;
    // A negative count from a hand-edited file counts as none held.
    int current = std::max(inventory.get(key), 0);
    // With 8 held, a gift of 3 fits only 1. A stored count already above the maximum gives a
    // negative result and stays as it is.
    int fits = std::min(amount, foods::MAX_PER_FOOD - current);
    if (fits <= 0)
        return 0;
    inventory.set(key, current + fits);
    return fits;
}

std::optional<std::string> PetState::forage(LocalDateTime now) {
    if (food_count() > 0 || hunger >= HUNGER_SAD)
        return std::nullopt;
    auto spacing = std::chrono::duration<double, std::ratio<3600>>(foods::FORAGE_EVERY_HOURS);
    if (within(last_forage, now, spacing))
        return std::nullopt;
    if (add_food(foods::STARTER_FOOD, 1) == 0)
        return std::nullopt;
    // Stamped only once a berry has gone in, so a refused attempt does not start the wait.
    last_forage = to_iso(now);
    return std::string(foods::STARTER_FOOD);
}

foods::FeedResult PetState::feed(const std::string& key, LocalDateTime now) {
    foods::FeedResult r;
    r.food = foods::get(key);
    int held = inventory.get(key);
    // Both refusals come before any change, so a failed meal costs no ration and leaves sleep and
    // the daily count alone.
    if (!r.food || held <= 0) {
        r.reason = "missing";
        return r;
    }
    if (hunger > foods::FULL_THRESHOLD) {
        r.reason = "full";
        return r;
    }
    if (held - 1 <= 0)
        inventory.erase(key);
    else
        inventory.set(key, held - 1);
    const auto& food = *r.food;
    hunger = std::min(100.0, hunger + food.hunger);
    if (food.hp != 0.0)
        hp = std::min(100.0, hp + food.hp);
    if (food.energy != 0.0)
        energy = std::min(100.0, energy + food.energy);
    asleep = false;
    auto day = to_iso_date(date_of(now));
    // Any other date resets the count, an earlier one included.
    if (fed_day != day) {
        fed_day = day;
        fed_today = 0;
    }
    // Counts on past the daily cap and stops at INT_MAX instead of overflowing. The sixth meal of
    // a day still feeds but gives no experience.
    if (fed_today < INT_MAX)
        ++fed_today;
    if (fed_today <= FEED_EXP_DAILY_CAP)
        r.levels = add_exp(food.exp);
    r.ok = true;
    return r;
}

} // namespace wobblet
