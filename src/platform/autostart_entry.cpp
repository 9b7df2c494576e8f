// The freedesktop autostart entry: paths and text, no file access except the environment.
#include "platform/autostart.h"

#include "core/base/env.h"

namespace wobblet {

namespace fs = std::filesystem;

namespace {

// The result is a view into the caller's text. Carriage return counts as blank so that a file with
// CRLF line ends still matches "Hidden=true" exactly.
std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

fs::path autostart_entry_path() {
    fs::path base;
    // A relative XDG_CONFIG_HOME falls through to HOME as if it were unset; the working directory
    // serves only when neither gives a folder.
    if (auto x = env_path("XDG_CONFIG_HOME"); x && x->is_absolute())
        base = *x;
    else if (auto home = env_path("HOME"))
        base = *home / ".config";
    else
        base = fs::current_path() / ".config";
    return base / "autostart" / "Wobblet.desktop";
}

// Given /opt/50% $x this returns "/opt/50%% \$x", quotes included. This is the inner of two
// layers: desktop_entry_text() then doubles each backslash through desktop_escape_value(), so the
// file holds \\$x.
std::string desktop_exec_quote(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string desktop_escape_value(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string desktop_entry_text(std::string_view exec) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Wobblet\n"
                       "Comment=Mascota de escritorio que te recuerda tus tareas\n"
                       "Exec=";
    // The escaping comes last because a reader undoes the layers in reverse: first the value's
    // escapes, then the quoting of the argument. A line end in the path thus cannot start a new
    // key.
    text += desktop_escape_value(exec);
    text += "\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool desktop_entry_enabled(std::string_view text) {
    bool in_entry = false;
    bool has_exec = false;
    bool hidden = false;
    bool switched_off = false;
    // Each pass takes one line off the front. A last line without a line end gives npos: substr
    // then takes all that is left, and the text becomes empty, which ends the loop.
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Keys count only inside this group, so an Exec under another group, such as a desktop
            // action, does not make the entry enabled.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry)
            continue;
        // Only the first equals sign splits: "Exec=env A=1" gives the key Exec and the value "env
        // A=1".
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        // A repeated key overrides the earlier one, so an empty Exec after a filled one reads as
        // having none.
        if (key == "Exec")
            has_exec = !value.empty();
        else if (key == "Hidden")
            hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            switched_off = value == "false";
    }
    return has_exec && !hidden && !switched_off;
}

} // namespace wobblet
