/*
 * Feeds short hand-written XML to the multistatus reader and checks what it extracts, what it
 * refuses and how it reads status lines, then looks for telling fragments in the request bodies.
 * Responses are wrapped by one helper, so each case spells out only the part it is about.
 */
#include "sync/dav_xml.h"

#include <gtest/gtest.h>

namespace wobblet::dav {
namespace {

// Binds the prefixes d and c on the root, so a body can use both without declaring them.
QByteArray multistatus(const QByteArray& body) {
    return R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)" +
           body + "</d:multistatus>";
}

TEST(Multistatus, ReadsResponsesPropertiesAndToken) {
    auto ms = read_multistatus(multistatus(R"(
      <d:response><d:href>/ana/tareas/</d:href>
        <d:propstat><d:prop><d:resourcetype><d:collection/><c:calendar/></d:resourcetype>
          <d:displayname>Tareas &amp; más</d:displayname>
          <c:supported-calendar-component-set><c:comp name="VTODO"/></c:supported-calendar-component-set>
        </d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
        <d:propstat><d:prop><d:getctag/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
      </d:response>
      <d:response><d:href>/ana/tareas/x.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>
      <d:response><d:href>/ana/</d:href><d:propstat><d:prop><d:current-user-principal><d:href>/ana/</d:href>
        </d:current-user-principal></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
      <d:sync-token>http://example.com/sync/42</d:sync-token>)"));
    ASSERT_TRUE(ms);
    // Stops the test here on a wrong count, since the lines below index up to responses[2].
    ASSERT_EQ(ms->responses.size(), 3u);
    const Response& list = ms->responses[0];
    EXPECT_EQ(list.hrefs.front(), QStringLiteral("/ana/tareas/"));
    EXPECT_EQ(list.text(DAV_NS, "displayname"), QStringLiteral("Tareas & más"));
    // Child elements are listed as {namespace}name, so the prefix the server chose does not
    // matter.
    EXPECT_TRUE(list.prop(DAV_NS, "resourcetype")
                    ->children.contains(QStringLiteral("{urn:ietf:params:xml:ns:caldav}calendar")));
    EXPECT_EQ(list.prop(CALDAV_NS, "supported-calendar-component-set")->components,
              QStringList{QStringLiteral("VTODO")});
    // The 404 belongs to one propstat, so getctag counts as missing while the properties beside
    // it, under 200, stay readable.
    EXPECT_EQ(list.missing, QStringList{QStringLiteral("{DAV:}getctag")});
    // Here the status stands directly in the response, without a propstat: it speaks for the whole
    // resource.
    EXPECT_EQ(ms->responses[1].status, 404);
    EXPECT_EQ(ms->responses[2].prop(DAV_NS, "current-user-principal")->hrefs,
              QStringList{QStringLiteral("/ana/")});
    EXPECT_EQ(ms->sync_token, QStringLiteral("http://example.com/sync/42"));
}

TEST(Multistatus, RefusesHostileOrBrokenText) {
    // Limits low enough for short texts to pass them: four responses against 3, 5000 spaces
    // against 4096 bytes, and seven nested d:a inside response and multistatus, nine levels,
    // against 8.
    Limits small;
    small.max_bytes = 4096;
    small.max_responses = 3;
    small.max_depth = 8;
    const QByteArray response = "<d:response><d:href>/x</d:href></d:response>";
    struct Case {
        const char* what;
        QByteArray xml;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not xml", "HTTP 500 Internal Server Error"},
        {"another root", R"(<d:error xmlns:d="DAV:"/>)"},
        {"cut halfway", multistatus(response).left(80)},
        {"a DTD",
         R"(<?xml version="1.0"?><!DOCTYPE d:multistatus [<!ENTITY x "y">]><d:multistatus xmlns:d="DAV:"/>)"},
        {"an undeclared entity", multistatus("<d:response><d:href>&lol;</d:href></d:response>")},
        {"too many responses", multistatus(response + response + response + response)},
        {"too deep", multistatus("<d:response><d:href>/x</d:href><d:a><d:a><d:a><d:a><d:a><d:a><d:a></d:a></"
                                 "d:a></d:a></d:a></d:a></d:a></d:a></d:response>")},
        {"too large", multistatus(QByteArray(5000, ' '))},
        {"a response without href",
         multistatus("<d:response><d:status>HTTP/1.1 200 OK</d:status></d:response>")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(read_multistatus(c.xml, &error, small)) << c.what;
        // A refusal must also give a reason, not just an empty result.
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Exactly three responses still pass, so the limit is inclusive and the refusal of four comes
    // from the count. A null error pointer is allowed.
    EXPECT_TRUE(read_multistatus(multistatus(response + response + response), nullptr, small));
}

TEST(Multistatus, StatusLines) {
    EXPECT_EQ(status_code(QStringLiteral("HTTP/1.1 404 Not Found")), 404);
    // A leading space and a missing reason phrase are tolerated.
    EXPECT_EQ(status_code(QStringLiteral(" HTTP/2 200")), 200);
    // 0 means no usable status: here the HTTP version is missing, and below the code is 060, 700
    // or four digits long.
    EXPECT_EQ(status_code(QStringLiteral("404")), 0);
    EXPECT_EQ(status_code(QStringLiteral("HTTP/1.1 060 Odd")), 0);
    EXPECT_EQ(status_code(QStringLiteral("HTTP/1.1 700 Odd")), 0);
    EXPECT_EQ(status_code(QStringLiteral("HTTP/1.1 2000 Odd")), 0);
}

TEST(DavBodies, AreReadableXmlNamingWhatTheyAsk) {
    const QByteArray multiget = multiget_body({QStringLiteral("/a/1.ics"), QStringLiteral("/a/<2>.ics")});
    EXPECT_NE(multiget.indexOf("calendar-multiget"), -1);
    // An href is data, so its angle brackets must arrive escaped or they would break the request's
    // markup.
    EXPECT_NE(multiget.indexOf("/a/&lt;2&gt;.ics"), -1);
    // The surrounding brackets show that the token is the entire text of an element, not part of a
    // longer one.
    EXPECT_NE(sync_collection_body(QStringLiteral("tok")).indexOf(">tok<"), -1);
    EXPECT_NE(calendar_query_body().indexOf(R"(name="VTODO")"), -1);
    EXPECT_NE(mkcalendar_body(QStringLiteral("Wobblet")).indexOf(">Wobblet<"), -1);
}

} // namespace
} // namespace wobblet::dav
