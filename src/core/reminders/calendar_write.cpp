// The pending reminders written as an iCalendar text.
#include "core/reminders/calendar.h"

#include "core/reminders/calendar_internal.h"

namespace wobblet {

using namespace calendar_detail;

// Builds one VCALENDAR holding a VEVENT with a display alarm for each reminder not yet done. An
// empty list, or one with only finished reminders, still gives a calendar with its header
// properties and any zone rules.
std::string write_calendar(const std::vector<Reminder>& items, LocalDateTime now) {
    // Held for the whole build. system_zone_name() locks the same mutex again on this thread, so
    // it has to be one that allows nested locking.
    std::lock_guard lock(libical_mutex());
    quiet_libical();
    // Times in the system's zone with its rules, in UTC when that is the zone, or floating
    // (local wherever the file is read) when the zone has no name libical knows.
    std::string zone_name = system_zone_name();
    icaltimezone* zone = zone_name.empty() ? nullptr : icaltimezone_get_builtin_timezone(zone_name.c_str());
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icalcomponent* zone_rules = zone && zone != utc ? icaltimezone_get_component(zone) : nullptr;
    // A TZID needs its VTIMEZONE in the same text, so a zone without a component falls back to
    // floating times.
    if (zone && zone != utc && !zone_rules)
        zone = nullptr;

    Component cal(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Wobblet//Recordatorios//ES"));
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
    if (zone_rules) {
        // Named by the zone's plain name (libical's own names carry a prefix of its site).
        icalcomponent* rules = icalcomponent_new_clone(zone_rules);
        // The clone is renamed, not libical's shared component, and its TZID must equal the
        // parameter put on each DTSTART below.
        if (icalproperty* tzid = icalcomponent_get_first_property(rules, ICAL_TZID_PROPERTY))
            icalproperty_set_tzid(tzid, zone_name.c_str());
        icalcomponent_add_component(cal.get(), rules);
    }
    icaltimetype stamp =
        icaltime_from_timet_with_zone(timet_of_local(now), 0, icaltimezone_get_utc_timezone());

    for (const Reminder& r : items) {
        if (r.is_done())
            continue;
        icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(event, icalproperty_new_uid((r.id + "@wobblet").c_str()));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
        // Only UTC converts the due time. In a named zone 09:00 stays 09:00 and the TZID parameter
        // gives it meaning; floating times go without one.
        icalproperty* start =
            icalproperty_new_dtstart(ical_of_local(r.due, zone == utc ? utc : nullptr, false));
        if (zone_rules)
            icalproperty_add_parameter(start, icalparameter_new_tzid(zone_name.c_str()));
        icalcomponent_add_property(event, start);
        icalcomponent_add_property(event, icalproperty_new_summary(r.text.c_str()));

        if (auto rule = rule_of_repeat(r, zone == nullptr))
            icalcomponent_add_property(event, icalproperty_new_rrule(*rule));

        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(r.text.c_str()));
        // With a null time the zero duration counts, so the alarm goes off at the event's start.
        icaltriggertype trigger{icaltime_null_time(), icaldurationtype_null_duration()};
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(event, alarm);
        // The calendar now owns the event and its alarm, and frees them with itself.
        icalcomponent_add_component(cal.get(), event);
    }
    return owned_text(icalcomponent_as_ical_string_r(cal.get()));
}

} // namespace wobblet
