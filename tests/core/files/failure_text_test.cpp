// What a failed write tells the user: Spanish words, never the system's own message.
#include "core/files/failure_text.h"

#include <cerrno>
#include <system_error>

#include <gtest/gtest.h>

#include "core/files/file_lock.h"
#include "core/files/json_file.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include <windows.h>
#else
#include "support/permissions_enforced.h"
#include "support/writes_refused.h"
#endif

namespace wobblet {
namespace {

// Each code is wrapped in a plain system_error and in a filesystem_error, which derives from it.
// Both must give the same sentence, so the text has to come from the error code and not from the
// exception's own message.
TEST(FailureText, SystemErrorsAreToldInSpanish) {
    const fs::path p = "/datos/reminders.json";
    struct Case {
        std::error_code code;
        const char* text;
    } cases[] = {
        {std::make_error_code(std::errc::no_space_on_device), "no queda espacio en el disco"},
        {std::make_error_code(std::errc::permission_denied), "no hay permiso para escribir ahí"},
        {std::make_error_code(std::errc::operation_not_permitted), "no hay permiso para escribir ahí"},
        {std::make_error_code(std::errc::read_only_file_system), "el disco es de solo lectura"},
        {std::make_error_code(std::errc::file_too_large),
         "el archivo no cabe: es más grande de lo que se permite"},
        {std::make_error_code(std::errc::io_error), "el disco dio un error de lectura o escritura"},
        {std::make_error_code(std::errc::no_such_file_or_directory), "la carpeta no existe"},
        {std::make_error_code(std::errc::is_a_directory), "hay una carpeta en el lugar del archivo"},
        {std::make_error_code(std::errc::too_many_files_open), "hay demasiados archivos abiertos"},
#ifdef EDQUOT
        {std::error_code(EDQUOT, std::generic_category()),
         "se acabó el espacio que el disco le reserva a este usuario"},
#endif
    };
    for (const Case& c : cases) {
        const std::system_error plain(c.code, "write " + p.string());
        const fs::filesystem_error library("cannot create directories", p, c.code);
        EXPECT_EQ(failure_text(plain), c.text) << c.code.message();
        EXPECT_EQ(failure_text(library), c.text) << c.code.message();
        // Catches a sentence that merely appends the system's wording to the Spanish one.
        EXPECT_EQ(failure_text(plain).find(c.code.message()), std::string::npos);
    }
    // The message inside LockBusy is ignored in favour of a fixed sentence.
    EXPECT_EQ(failure_text(LockBusy("busy")),
              "otro programa lleva demasiado rato guardando los recordatorios");
    // FileProblem is the opposite case: its message reaches the user unchanged, so whoever throws
    // one must already word it for the user.
    EXPECT_EQ(failure_text(FileProblem("no se pudo guardar una copia de x")),
              "no se pudo guardar una copia de x");
    // An exception of some other type gets a general sentence, so its English text does not leak
    // through.
    EXPECT_EQ(failure_text(std::runtime_error("something in English")), "falló algo inesperado");
    // A code with no sentence of its own still gives its number, which leaves the user something
    // to report.
    const std::system_error odd(std::error_code(9999, std::generic_category()), "x");
    EXPECT_EQ(failure_text(odd), "el sistema dio el error 9999");
}

#ifdef _WIN32
// These are raw Win32 codes in the system category, not errno values in the generic one. Two
// different codes for a full disk share one sentence.
TEST(FailureText, WindowsErrorsAreToldInSpanish) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {ERROR_DISK_FULL, "no queda espacio en el disco"},
        {ERROR_HANDLE_DISK_FULL, "no queda espacio en el disco"},
        {ERROR_ACCESS_DENIED, "no hay permiso para escribir ahí"},
        {ERROR_WRITE_PROTECT, "el disco es de solo lectura"},
        {ERROR_SHARING_VIOLATION, "otro programa está usando el archivo"},
        {ERROR_PATH_NOT_FOUND, "la carpeta no existe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_text(std::system_error(c.code, std::system_category(), "x")), c.text) << c.code;
}
#else
// Real failures of the writer, as they reach the user.
TEST(FailureText, RealWriteFailuresAreToldInSpanish) {
    TempDir tmp;
    const fs::path folder = tmp.path() / "datos";
    fs::create_directories(folder);
    // Returns what the user would be told. If the write unexpectedly succeeds, the marker
    // "(written)" comes back and the comparison shows it.
    const auto told = [&](const fs::path& target) {
        try {
            write_text_atomic(target, "[]");
        } catch (const std::exception& e) {
            return failure_text(e);
        }
        return std::string("(written)");
    };
    {
        WritesRefused refused;
        EXPECT_EQ(told(folder / "reminders.json"), "el archivo no cabe: es más grande de lo que se permite");
    }
    // Read and execute without write: the folder can still be entered and listed, but nothing new
    // can be created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    {
        PermissionsEnforced enforced;
        EXPECT_EQ(told(folder / "reminders.json"), "no hay permiso para escribir ahí");
        // Here the missing "sub" has to be made first, so the refusal comes from creating a folder
        // and must read the same as a refused file.
        EXPECT_EQ(told(folder / "sub" / "reminders.json"), "no hay permiso para escribir ahí");
    }
    // Write access comes back before the temporary folder goes out of scope.
    fs::permissions(folder, fs::perms::owner_all);
}
#endif

} // namespace
} // namespace wobblet
