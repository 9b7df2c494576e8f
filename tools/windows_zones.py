#!/usr/bin/env python3
"""Writes src/core/base/windows_zones_win.cpp: for each Windows zone name, the IANA name CLDR
gives it for the world at large (territory 001) and, by country, the first zone of that
country in the tz database's zone.tab that CLDR maps to it. From Debian's python3-tzlocal (its
windows_tz.py is made from CLDR's windowsZones.xml) and tzdata's zone.tab.
Run from the repository's root: tools/windows_zones.py [OUTPUT] (default the file above)."""
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")
from tzlocal.windows_tz import tz_win, win_tz  # noqa: E402

TEMPLATE = '''// Windows' zone names and their IANA names, as CLDR's windowsZones.xml pairs them: the one for
// the world at large (territory "001") and, by country, the first zone of the country in the
// tz database's zone.tab. Made from Debian's python3-tzlocal and tzdata by
// tools/windows_zones.py; do not edit by hand.
#include "core/base/local_zone.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace wobblet {

namespace {

struct WindowsZone {
    std::string_view windows;
    std::string_view territory;
    std::string_view iana;
};

// Sorted by the Windows name, then the territory.
constexpr WindowsZone WINDOWS_ZONES[] = {
%s
};

} // namespace

std::string iana_zone_of_windows_zone(std::string_view windows_name, std::string_view territory) {
    auto find = [&](std::string_view where) -> const WindowsZone* {
        auto at = std::lower_bound(std::begin(WINDOWS_ZONES), std::end(WINDOWS_ZONES), where,
                                   [&](const WindowsZone& z, std::string_view t) {
                                       return z.windows != windows_name ? z.windows < windows_name
                                                                        : z.territory < t;
                                   });
        return at != std::end(WINDOWS_ZONES) && at->windows == windows_name && at->territory == where
                   ? at
                   : nullptr;
    };
    const WindowsZone* zone = territory.empty() ? nullptr : find(territory);
    if (!zone)
        zone = find("001");
    return zone ? std::string(zone->iana) : std::string();
}

} // namespace wobblet
'''

rows = {(w, "001"): iana for w, iana in win_tz.items()}
with open("/usr/share/zoneinfo/zone.tab") as tab:
    for line in tab:
        if line.startswith("#") or not line.strip():
            continue
        fields = line.split("\t")
        country, iana = fields[0], fields[2].strip()
        windows = tz_win.get(iana)
        if windows and (windows, country) not in rows:
            rows[(windows, country)] = iana
text = "\n".join('    {"%s", "%s", "%s"},' % (w, t, rows[(w, t)]) for w, t in sorted(rows))
output = sys.argv[1] if len(sys.argv) > 1 else "src/core/base/windows_zones_win.cpp"
with open(output, "w") as out:
    out.write(TEMPLATE % text)
