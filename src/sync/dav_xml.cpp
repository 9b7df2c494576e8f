/*
 * Reads a multistatus answer into Response and Property records, and writes the request bodies. A
 * Reader goes through the tokens in one pass, with nested methods for the response, propstat and
 * property levels. These share depth_ and the first error: each begins with the stream on its own
 * start tag, notes the depth there, and returns once the matching end tag is consumed. False from
 * any of them means the error is set, and then the whole answer is dropped, not just the part that
 * failed. The body writers begin with start(), which opens the root, and let the XML writer close
 * whatever is still open.
 */
#include "sync/dav_xml.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace wobblet::dav {

namespace {

// Goes by namespace and local name, so the prefix a server picks does not matter: d:href and
// D:href are the same when both prefixes stand for DAV:.
bool is(const QXmlStreamReader& xml, const char* ns, const char* name) {
    return xml.namespaceUri() == QLatin1String(ns) && xml.name() == QLatin1String(name);
}

// Property::children holds names in this form, and callers build the same string to search it, so
// the two must stay alike.
QString full_name(const QXmlStreamReader& xml) {
    return QLatin1Char('{') + xml.namespaceUri().toString() + QLatin1Char('}') + xml.name().toString();
}

struct Reader {
    QXmlStreamReader xml;
    // Held by reference, so a Reader must not outlive the limits it was given.
    const Limits& limits;
    QString error;

    Reader(const QByteArray& bytes, const Limits& l) : xml(bytes), limits(l) {}

    // The first reason wins, because callers further out may fail again with a vaguer one.
    // Returning false lets a check end in a single return.
    bool fail(const QString& why) {
        if (error.isEmpty())
            error = why;
        return false;
    }

    // Next token, refusing what the server must not send.
    bool next() {
        xml.readNext();
        if (xml.hasError())
            return fail(QStringLiteral("XML mal formado: %1").arg(xml.errorString()));
        // XML's own entities, such as &amp;, arrive as plain characters and pass. With no DTD, a
        // server has no way to declare others.
        if (xml.tokenType() == QXmlStreamReader::DTD || xml.tokenType() == QXmlStreamReader::EntityReference)
            return fail(QStringLiteral("el XML trae una DTD o entidades"));
        // Tested before counting: with a limit of 32, an element at depth 32 passes and one at
        // depth 33 is refused.
        if (xml.tokenType() == QXmlStreamReader::StartElement && depth_ + 1 > limits.max_depth)
            return fail(QStringLiteral("el XML anida demasiado"));
        // A start tag is seen with itself already counted, an end tag with itself already taken
        // off. With multistatus at 1, response 2, propstat 3, prop 4 and a property at 5, the
        // property's end tag is seen at depth 4. That is why the methods stop at "depth_ < own"
        // and know their direct children by "own + 1".
        if (xml.tokenType() == QXmlStreamReader::StartElement)
            ++depth_;
        else if (xml.tokenType() == QXmlStreamReader::EndElement)
            --depth_;
        return true;
    }

    // Past the element just started, with the same checks as everything else.
    bool skip() {
        const int own = depth_;
        while (next())
            if (xml.tokenType() == QXmlStreamReader::EndElement && depth_ < own)
                return true;
        return fail(QStringLiteral("XML incompleto"));
    }

    // Reads the element just started up to its end; text of all its descendants.
    bool read_property(Property& p) {
        p.ns = xml.namespaceUri().toString();
        p.name = xml.name().toString();
        const int own = depth_;
        // The depth of the href being read, or -1 outside one. Text inside an href goes to hrefs
        // and stays out of the property's own text.
        int href_depth = -1;
        QString href;
        while (next()) {
            const auto t = xml.tokenType();
            if (t == QXmlStreamReader::StartElement) {
                // Only direct children are named; deeper elements give just their text and hrefs.
                // Component names are put in upper case so that a search for VTODO finds them
                // however the server wrote them.
                if (depth_ == own + 1) {
                    p.children << full_name(xml);
                    if (is(xml, CALDAV_NS, "comp"))
                        p.components << xml.attributes().value(QStringLiteral("name")).toString().toUpper();
                }
                if (is(xml, DAV_NS, "href") && href_depth < 0) {
                    href_depth = depth_;
                    href.clear();
                }
            } else if (t == QXmlStreamReader::Characters) {
                if (href_depth >= 0)
                    href += xml.text();
                else
                    p.text += xml.text();
                // Tested after each run of text, so an oversized property stops the reading early.
                // Each href is measured by itself, not as a sum.
                if (p.text.size() > limits.max_text || href.size() > limits.max_text)
                    return fail(QStringLiteral("una propiedad es demasiado larga"));
            } else if (t == QXmlStreamReader::EndElement) {
                // The count has already gone down for this end tag: an href opened at depth 6
                // closes with depth_ at 5.
                if (depth_ + 1 == href_depth) {
                    p.hrefs << href.trimmed();
                    href_depth = -1;
                }
                if (depth_ < own)
                    return true;
            } else if (t == QXmlStreamReader::EndDocument) {
                return fail(QStringLiteral("XML incompleto"));
            }
        }
        return false;
    }

    // The properties are held back until the propstat ends, because the status that decides
    // between found and missing may come after them.
    bool read_propstat(Response& r) {
        const int own = depth_;
        std::vector<Property> props;
        // Without a status element the properties count as found. A status line that cannot be
        // read gives 0, which sends them to missing.
        int status = 200;
        while (next()) {
            const auto t = xml.tokenType();
            if (t == QXmlStreamReader::StartElement && depth_ == own + 1 && is(xml, DAV_NS, "prop")) {
                const int prop_depth = depth_;
                while (next()) {
                    if (xml.tokenType() == QXmlStreamReader::StartElement && depth_ == prop_depth + 1) {
                        Property p;
                        if (!read_property(p))
                            return false;
                        props.push_back(std::move(p));
                    } else if (xml.tokenType() == QXmlStreamReader::EndElement && depth_ < prop_depth) {
                        break;
                    }
                }
                // The inner loop ends both at prop's end tag and when next() refuses a token; only
                // the error tells the two apart.
                if (!error.isEmpty())
                    return false;
            } else if (t == QXmlStreamReader::StartElement && depth_ == own + 1 &&
                       is(xml, DAV_NS, "status")) {
                status = status_code(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                // readElementText consumes the end tag without going through next(), so the count
                // is lowered by hand. Otherwise the following siblings would seem one level too
                // deep and be passed over. A parse error in there shows at the following next().
                --depth_;
            } else if (t == QXmlStreamReader::EndElement && depth_ < own) {
                break;
            }
        }
        if (!error.isEmpty())
            return false;
        for (Property& p : props) {
            if (status >= 200 && status < 300)
                r.found.push_back(std::move(p));
            else
                r.missing << QLatin1Char('{') + p.ns + QLatin1Char('}') + p.name;
        }
        return true;
    }

    bool read_response(Response& r) {
        const int own = depth_;
        while (next()) {
            const auto t = xml.tokenType();
            if (t == QXmlStreamReader::StartElement && depth_ == own + 1) {
                if (is(xml, DAV_NS, "href")) {
                    QString h = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    --depth_;
                    if (h.size() > limits.max_text)
                        return fail(QStringLiteral("un href es demasiado largo"));
                    r.hrefs << h;
                } else if (is(xml, DAV_NS, "status")) {
                    // Applies to the response as a whole, as with a removed member's 404. The
                    // status inside a propstat is never copied here.
                    r.status = status_code(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                    --depth_;
                } else if (is(xml, DAV_NS, "propstat")) {
                    if (!read_propstat(r))
                        return false;
                } else {
                    if (!skip())
                        return false;
                }
            } else if (t == QXmlStreamReader::EndElement && depth_ < own) {
                return true;
            }
        }
        return false;
    }

    std::optional<Multistatus> read() {
        xml.setNamespaceProcessing(true);
        Multistatus out;
        bool root = false;
        while (next()) {
            const auto t = xml.tokenType();
            if (t == QXmlStreamReader::StartElement) {
                if (depth_ == 1) {
                    if (!is(xml, DAV_NS, "multistatus")) {
                        fail(QStringLiteral("la respuesta no es un multistatus"));
                        break;
                    }
                    root = true;
                } else if (depth_ == 2 && is(xml, DAV_NS, "response")) {
                    // Tested before reading the entry: with a limit of 200000, that many are
                    // accepted and one more refuses the whole answer.
                    if (int(out.responses.size()) >= limits.max_responses) {
                        fail(QStringLiteral("la respuesta trae demasiadas entradas"));
                        break;
                    }
                    Response r;
                    if (!read_response(r))
                        break;
                    // Callers take hrefs.front() without looking, and this check is what allows
                    // it.
                    if (r.hrefs.isEmpty()) {
                        fail(QStringLiteral("una entrada no trae href"));
                        break;
                    }
                    out.responses.push_back(std::move(r));
                } else if (depth_ == 2 && is(xml, DAV_NS, "sync-token")) {
                    out.sync_token = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    --depth_;
                } else if (depth_ == 2) {
                    if (!skip())
                        break;
                }
            } else if (t == QXmlStreamReader::EndDocument) {
                break;
            }
        }
        if (error.isEmpty() && !root)
            fail(QStringLiteral("la respuesta no es un multistatus"));
        if (!error.isEmpty())
            return std::nullopt;
        return out;
    }

private:
    int depth_ = 0;
};

// The namespaces are declared before the root is opened, so they land on its start tag and the
// whole body uses the prefixes d and c. Undeclared ones would get prefixes made up by the writer.
void start(QXmlStreamWriter& w, const char* root_ns, const char* root) {
    w.writeStartDocument();
    w.writeNamespace(QLatin1String(DAV_NS), QStringLiteral("d"));
    w.writeNamespace(QLatin1String(CALDAV_NS), QStringLiteral("c"));
    w.writeStartElement(QLatin1String(root_ns), QLatin1String(root));
}

} // namespace

// The pointer leads into found, so it lasts only while that vector is left alone. The first match
// wins if a property is repeated. Null covers both a property the server refused and one it did
// not mention.
const Property* Response::prop(const char* ns, const char* name) const {
    for (const Property& p : found)
        if (p.ns == QLatin1String(ns) && p.name == QLatin1String(name))
            return &p;
    return nullptr;
}

// An absent property and an empty one both give an empty string; use prop() where the difference
// matters.
QString Response::text(const char* ns, const char* name) const {
    const Property* p = prop(ns, name);
    return p ? p->text.trimmed() : QString();
}

// "HTTP/1.1 207 Multi-Status" gives 207. "HTTP/1.1 700 X" and "HTTP/1.1 4040" give 0, the second
// because no digit may follow the three.
int status_code(const QString& line) {
    // HTTP's codes are 100 to 599; anything else is no status at all.
    static const QRegularExpression code(QStringLiteral("^\\s*HTTP/\\S+\\s+([1-5]\\d\\d)(?!\\d)"));
    auto m = code.match(line);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The size is tested before any parsing. `error` may be null, and is written only on failure.
std::optional<Multistatus> read_multistatus(const QByteArray& xml, QString* error, const Limits& limits) {
    if (xml.size() > limits.max_bytes) {
        if (error)
            *error = QStringLiteral("la respuesta es demasiado grande");
        return std::nullopt;
    }
    Reader reader(xml, limits);
    auto out = reader.read();
    if (!out && error)
        *error = reader.error;
    return out;
}

QByteArray propfind_body(const std::vector<std::pair<const char*, const char*>>& props) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, DAV_NS, "propfind");
    // The root's start tag is still open at this point, so both declarations join it.
    w.writeNamespace(QLatin1String(CALSERVER_NS), QStringLiteral("cs"));
    w.writeNamespace(QLatin1String(ICAL_NS), QStringLiteral("ic"));
    w.writeStartElement(QLatin1String(DAV_NS), QStringLiteral("prop"));
    for (const auto& [ns, name] : props)
        w.writeEmptyElement(QLatin1String(ns), QLatin1String(name));
    // Closes every element still open, here prop and then propfind; the other bodies end the same
    // way.
    w.writeEndDocument();
    return out;
}

// An empty token still writes its element, which asks for every member instead of the changes
// since a token. Level 1 keeps the report to direct members.
QByteArray sync_collection_body(const QString& token) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, DAV_NS, "sync-collection");
    w.writeTextElement(QLatin1String(DAV_NS), QStringLiteral("sync-token"), token);
    w.writeTextElement(QLatin1String(DAV_NS), QStringLiteral("sync-level"), QStringLiteral("1"));
    w.writeStartElement(QLatin1String(DAV_NS), QStringLiteral("prop"));
    w.writeEmptyElement(QLatin1String(DAV_NS), QStringLiteral("getetag"));
    w.writeEndDocument();
    return out;
}

QByteArray calendar_query_body() {
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, CALDAV_NS, "calendar-query");
    w.writeStartElement(QLatin1String(DAV_NS), QStringLiteral("prop"));
    w.writeEmptyElement(QLatin1String(DAV_NS), QStringLiteral("getetag"));
    // prop has to be closed here, or the filter would be written inside it.
    w.writeEndElement();
    w.writeStartElement(QLatin1String(CALDAV_NS), QStringLiteral("filter"));
    w.writeStartElement(QLatin1String(CALDAV_NS), QStringLiteral("comp-filter"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VCALENDAR"));
    w.writeEmptyElement(QLatin1String(CALDAV_NS), QStringLiteral("comp-filter"));
    // An attribute written after writeEmptyElement still belongs to that element, so the name
    // lands on the inner comp-filter.
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VTODO"));
    w.writeEndDocument();
    return out;
}

// The hrefs are siblings of prop and go out as given apart from XML escaping, so the caller must
// pass them already percent-encoded.
QByteArray multiget_body(const QStringList& hrefs) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, CALDAV_NS, "calendar-multiget");
    w.writeStartElement(QLatin1String(DAV_NS), QStringLiteral("prop"));
    w.writeEmptyElement(QLatin1String(DAV_NS), QStringLiteral("getetag"));
    w.writeEmptyElement(QLatin1String(CALDAV_NS), QStringLiteral("calendar-data"));
    w.writeEndElement();
    for (const QString& h : hrefs)
        w.writeTextElement(QLatin1String(DAV_NS), QStringLiteral("href"), h);
    w.writeEndDocument();
    return out;
}

// The name is escaped by the writer, so it may hold & or <. Declaring VTODO as the only component
// makes the new calendar one for tasks.
QByteArray mkcalendar_body(const QString& display_name) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, CALDAV_NS, "mkcalendar");
    w.writeStartElement(QLatin1String(DAV_NS), QStringLiteral("set"));
    w.writeStartElement(QLatin1String(DAV_NS), QStringLiteral("prop"));
    w.writeTextElement(QLatin1String(DAV_NS), QStringLiteral("displayname"), display_name);
    w.writeStartElement(QLatin1String(CALDAV_NS), QStringLiteral("supported-calendar-component-set"));
    w.writeEmptyElement(QLatin1String(CALDAV_NS), QStringLiteral("comp"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VTODO"));
    w.writeEndDocument();
    return out;
}

} // namespace wobblet::dav
