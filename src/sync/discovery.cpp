/*
 * Walks from a server address to the account's task lists through a chain of PROPFIND requests,
 * each sent from the callback of the one before. find() builds the addresses to try,
 * principal_at() goes through them until one names the user, home_of() asks that principal for its
 * calendar home, and lists_in() reads the calendars there. The caller's `done` is handed along the
 * chain and called at the step where it ends, with lists or with an error. The callbacks use
 * `this`, so the object must live until then unless the client's requests are aborted first.
 * create() stands apart and needs only the home.
 */
#include "sync/discovery.h"

#include <QUuid>

#include "sync/dav_xml.h"

namespace wobblet::dav {

namespace {

const Client::Header XML{"Content-Type", "application/xml; charset=utf-8"};
// Depth 0 asks about the resource alone, depth 1 about its direct members too.
const Client::Header DEPTH_0{"Depth", "0"};
const Client::Header DEPTH_1{"Depth", "1"};

// The client's own error comes first. Without one, the answer came with a status the caller did
// not want, and its number is all there is to tell.
QString reply_problem(const Reply& r) {
    if (!r.error.isEmpty())
        return r.error;
    return QStringLiteral("contestó %1").arg(r.status);
}

} // namespace

Discovery::Discovery(Client& client, QObject* parent) : QObject(parent), client_(client) {}

void Discovery::find(const QUrl& server, Found done) {
    // The address as given first when it names a path, then the well-known one.
    std::vector<QUrl> candidates;
    QUrl well_known = server;
    well_known.setPath(QStringLiteral("/.well-known/caldav"));
    // An empty path and a bare "/" both count as none. An address ending in /dav/ gives that
    // address and then the well-known one; a bare host gives the well-known one and then "/".
    if (server.path().size() > 1)
        candidates.push_back(server);
    candidates.push_back(well_known);
    QUrl root = server;
    root.setPath(QStringLiteral("/"));
    if (server.path().size() <= 1)
        candidates.push_back(root);
    principal_at(std::move(candidates), std::move(done));
}

// Needs at least one candidate. It takes the first off the list and hands the rest to the
// callback, which calls this method again when the answer is no use; the error reported is
// therefore the last one met.
void Discovery::principal_at(std::vector<QUrl> candidates, Found done) {
    const QUrl url = candidates.front();
    candidates.erase(candidates.begin());
    client_.send("PROPFIND", url, propfind_body({{DAV_NS, "current-user-principal"}}), {XML, DEPTH_0},
                 [this, url, candidates, done](const Reply& r) {
                     QString problem;
                     if (r.status == 207) {
                         QString error;
                         auto ms = read_multistatus(r.body, &error);
                         if (!ms) {
                             problem = error;
                         } else {
                             for (const Response& res : ms->responses)
                                 if (const Property* p = res.prop(DAV_NS, "current-user-principal");
                                     p && !p->hrefs.isEmpty()) {
                                     // Resolved against the URL that answered, not the one asked,
                                     // since the well-known address may redirect. A principal off
                                     // the origin ends the search at once, without trying the
                                     // remaining candidates.
                                     const QUrl principal =
                                         resolve_href(r.url, p->hrefs.front(), client_.account().origin);
                                     if (principal.isEmpty()) {
                                         done({}, {}, QStringLiteral("el servidor señala otro sitio"));
                                         return;
                                     }
                                     home_of(principal, done);
                                     return;
                                 }
                             problem = QStringLiteral("no dice quién es el usuario");
                         }
                     } else {
                         problem = reply_problem(r);
                     }
                     // A wrong password or a refused certificate will not get better elsewhere.
                     if (candidates.empty() || r.status == 401 || !r.fingerprint.isEmpty()) {
                         done({}, {}, problem);
                         return;
                     }
                     principal_at(candidates, done);
                 });
}

// Only the first home in the answer is followed, even if the server names several. Failures here
// report an empty home, as none is known yet.
void Discovery::home_of(const QUrl& principal, Found done) {
    client_.send(
        "PROPFIND", principal, propfind_body({{CALDAV_NS, "calendar-home-set"}}), {XML, DEPTH_0},
        [this, done](const Reply& r) {
            if (r.status != 207) {
                done({}, {}, reply_problem(r));
                return;
            }
            QString error;
            auto ms = read_multistatus(r.body, &error);
            if (!ms) {
                done({}, {}, error);
                return;
            }
            for (const Response& res : ms->responses)
                if (const Property* p = res.prop(CALDAV_NS, "calendar-home-set"); p && !p->hrefs.isEmpty()) {
                    const QUrl home = resolve_href(r.url, p->hrefs.front(), client_.account().origin);
                    if (home.isEmpty()) {
                        done({}, {}, QStringLiteral("el servidor señala otro sitio"));
                        return;
                    }
                    lists_in(home, done);
                    return;
                }
            done({}, {}, QStringLiteral("no tiene calendarios para este usuario"));
        });
}

// From here on `done` gets the home even on failure. An empty list without an error is a valid
// result: the home was read and holds no task list.
void Discovery::lists_in(const QUrl& home, Found done) {
    client_.send("PROPFIND", home,
                 propfind_body({{DAV_NS, "resourcetype"},
                                {DAV_NS, "displayname"},
                                {CALDAV_NS, "supported-calendar-component-set"}}),
                 {XML, DEPTH_1}, [this, home, done](const Reply& r) {
                     if (r.status != 207) {
                         done({}, home, reply_problem(r));
                         return;
                     }
                     QString error;
                     auto ms = read_multistatus(r.body, &error);
                     if (!ms) {
                         done({}, home, error);
                         return;
                     }
                     std::vector<TaskList> lists;
                     // Written as the XML reader names child elements. The test on it drops plain
                     // collections, which a depth 1 answer also brings, such as the home itself.
                     const QString calendar =
                         QLatin1Char('{') + QLatin1String(CALDAV_NS) + QStringLiteral("}calendar");
                     for (const Response& res : ms->responses) {
                         const Property* type = res.prop(DAV_NS, "resourcetype");
                         if (!type || !type->children.contains(calendar))
                             continue;
                         const Property* set = res.prop(CALDAV_NS, "supported-calendar-component-set");
                         // Without the property a calendar takes every kind of component.
                         if (set && !set->components.contains(QStringLiteral("VTODO")))
                             continue;
                         // A calendar that leads off the origin is left out alone; the others are
                         // still listed. front() is valid because the reader refuses a response
                         // without an href.
                         const QUrl url = resolve_href(r.url, res.hrefs.front(), client_.account().origin);
                         if (url.isEmpty())
                             continue;
                         // A calendar without a display name takes the last folder of its path:
                         // "/cal/u1/work/" splits into "", "cal", "u1", "work" and "", and the
                         // second from the end is "work".
                         QString name = res.text(DAV_NS, "displayname");
                         if (name.isEmpty())
                             name = url.path().section(QLatin1Char('/'), -2, -2);
                         lists.push_back({url, name});
                     }
                     done(lists, home, {});
                 });
}

void Discovery::create(const QUrl& home, const QString& name, Made done) {
    QUrl url = home;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The folder is a fresh UUID, so two lists may share a name and the name may hold any
    // character: it travels only in the body. A home of "/cal/u1" gets its slash first, giving
    // "/cal/u1/", then the UUID and a closing slash.
    url.setPath(path + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/'));
    // The list handed back carries the URL asked for, and nothing is read from the answer's body.
    client_.send("MKCALENDAR", url, mkcalendar_body(name), {XML}, [url, name, done](const Reply& r) {
        if (r.status == 201 || r.status == 200)
            done({url, name}, {});
        else
            done({}, reply_problem(r));
    });
}

} // namespace wobblet::dav
