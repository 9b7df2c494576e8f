// The current user's Run key: a REG_SZ value holding the quoted executable path.
#include <system_error>
#include <vector>

#include "platform/autostart.h"
#include "platform/win32.h"

namespace wobblet {

namespace {

std::wstring quoted_executable() {
    // The quotes keep a path with spaces together as one program name when Windows runs the value
    // as a command line.
    return L"\"" + win32::executable_path() + L"\"";
}

// Registry functions return their Win32 error code directly instead of through GetLastError, so
// the status serves both as the system_category code and for the message.
[[noreturn]] void fail(LSTATUS status, const std::string& failed) {
    const auto code = static_cast<DWORD>(status);
    throw AutostartError(std::error_code(static_cast<int>(code), std::system_category()), failed,
                         win32::system_message(code));
}

} // namespace

std::string launch_command() {
    return win32::utf8(quoted_executable());
}

bool is_enabled(const RunValue& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::wide(value.key).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring name = win32::wide(value.name);
    DWORD type = 0;
    DWORD size = 0;
    // Asked without a buffer, the call only tells the type and the size in bytes. The second call
    // fetches the data and is skipped for an empty value.
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (status == ERROR_SUCCESS && size > 0)
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    // The second call stores the number of bytes it really wrote in size, which may be less than
    // the first answer.
    data.resize(size);
    // Both bytes of the first UTF-16 unit are tested since either may be zero in a real character:
    // "C" is 43 00, while a lone terminator is 00 00 and reads as disabled.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Stored text may or may not carry its terminating zero: at least one character counts.
        return data.size() >= sizeof(wchar_t) && (data[0] != 0 || data[1] != 0);
    }
    return !data.empty();
}

void set_enabled(const RunValue& value, bool enabled) {
    HKEY key = nullptr;
    // This opens the key or creates it when absent, so switching off without a Run key ends in the
    // "already gone" case below.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, win32::wide(value.key).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        fail(status, "no se pudo abrir la clave del registro HKCU\\" + value.key);
    const std::wstring name = win32::wide(value.name);
    if (enabled) {
        const std::wstring command = quoted_executable();
        // The size is in bytes and includes the terminating zero: 10 characters give 22.
        status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key, name.c_str());
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS; // already gone
    }
    // Closed before the status is examined, because fail() throws and would otherwise leak the
    // handle.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        fail(status, std::string(enabled ? "no se pudo escribir" : "no se pudo borrar") + " el valor «" +
                         value.name + "» del registro");
}

AutostartBackend system_autostart_backend() {
    return run_value_backend(RunValue{});
}

} // namespace wobblet
