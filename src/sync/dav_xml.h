#pragma once
// WebDAV's XML (RFC 4918) as CalDAV (RFC 4791) and collection sync (RFC 6578) use it: the
// multistatus answer read into plain records, and the request bodies written.
//
// The reader takes no DTD and no entity but XML's own, and is bounded in size, depth and
// number of answers, since the text comes from a server.

#include <cstddef>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wobblet::dav {

inline constexpr const char* DAV_NS = "DAV:";
inline constexpr const char* CALDAV_NS = "urn:ietf:params:xml:ns:caldav";
inline constexpr const char* CALSERVER_NS = "http://calendarserver.org/ns/";
inline constexpr const char* ICAL_NS = "http://apple.com/ns/ical/";

struct Limits {
    qsizetype max_bytes = 64 * 1024 * 1024;
    int max_depth = 32;
    int max_responses = 200000;
    qsizetype max_text = 512 * 1024; // one property's text (a task's calendar data)
};

// One property as it came: its text, the hrefs inside it, and its child elements' names
// ("{namespace}local"), with the name attribute of CalDAV's comp elements.
struct Property {
    QString ns, name;
    QString text;
    QStringList hrefs;
    QStringList children;
    QStringList components;
};

struct Response {
    QStringList hrefs; // the first is the resource's
    int status = 0;    // a status of the whole response (a removed member), 0 when none
    // Properties found (status 2xx) and those the server does not have or give.
    std::vector<Property> found;
    QStringList missing;

    const Property* prop(const char* ns, const char* name) const;
    QString text(const char* ns, const char* name) const;
};

struct Multistatus {
    std::vector<Response> responses;
    QString sync_token;
};

// A multistatus text; nullopt with `error` (for logs and the user's message, Spanish) when it
// is not one or goes beyond the limits.
std::optional<Multistatus> read_multistatus(const QByteArray& xml, QString* error = nullptr,
                                            const Limits& limits = {});

// The status code of an HTTP status line ("HTTP/1.1 404 Not Found" gives 404); 0 when none
// (or not a code from 100 to 599).
int status_code(const QString& line);

// Request bodies.
QByteArray propfind_body(const std::vector<std::pair<const char*, const char*>>& props);
QByteArray sync_collection_body(const QString& token);
QByteArray calendar_query_body(); // every VTODO, ETags only
QByteArray multiget_body(const QStringList& hrefs);
QByteArray mkcalendar_body(const QString& display_name);

} // namespace wobblet::dav
