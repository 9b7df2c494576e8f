// Arbitrary bytes as a server's multistatus answer. Beyond "no crash": what the reader gives
// stays within the limits it was given, every response names its resource, a text over the
// byte limit is refused before it is read, and the same text always reads the same.

#include <cstdint>
#include <string>

#include "sync/dav_xml.h"

#include "fuzz/fuzz_check.h"

using namespace wobblet::dav;

namespace {

bool within(const Multistatus& ms, const Limits& limits) {
    if (qsizetype(ms.responses.size()) > limits.max_responses)
        return false;
    for (const Response& r : ms.responses) {
        if (r.hrefs.isEmpty())
            return false;
        for (const QString& h : r.hrefs)
            if (h.size() > limits.max_text)
                return false;
        for (const Property& p : r.found) {
            if (p.text.size() > limits.max_text)
                return false;
            for (const QString& h : p.hrefs)
                if (h.size() > limits.max_text)
                    return false;
        }
    }
    return true;
}

bool same(const Multistatus& a, const Multistatus& b) {
    if (a.sync_token != b.sync_token || a.responses.size() != b.responses.size())
        return false;
    for (std::size_t i = 0; i < a.responses.size(); ++i) {
        const Response& x = a.responses[i];
        const Response& y = b.responses[i];
        if (x.hrefs != y.hrefs || x.status != y.status || x.missing != y.missing ||
            x.found.size() != y.found.size())
            return false;
        for (std::size_t j = 0; j < x.found.size(); ++j) {
            const Property& p = x.found[j];
            const Property& q = y.found[j];
            if (p.ns != q.ns || p.name != q.name || p.text != q.text || p.hrefs != q.hrefs ||
                p.children != q.children || p.components != q.components)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));

    // Small limits, so that every bound is met on inputs of a few kilobytes.
    Limits small;
    small.max_bytes = 8 * 1024;
    small.max_depth = 6;
    small.max_responses = 4;
    small.max_text = 64;
    for (const Limits& limits : {Limits{}, small}) {
        QString error;
        const auto ms = read_multistatus(xml, &error, limits);
        check(ms.has_value() == error.isEmpty());
        if (xml.size() > limits.max_bytes)
            check(!ms);
        if (!ms)
            continue;
        check(within(*ms, limits));
        const auto again = read_multistatus(xml, nullptr, limits);
        check(again && same(*ms, *again));
        for (const Response& r : ms->responses)
            (void)r.text(CALDAV_NS, "calendar-data");
    }

    // The status line's reader on the same bytes.
    const int code = status_code(QString::fromUtf8(xml));
    check(code == 0 || (code >= 100 && code <= 599));
    return 0;
}
