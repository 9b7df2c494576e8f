/*
 * Turns a caught exception into a Spanish sentence for the user. failure_text() tests the
 * exception's type, from the program's own kinds to the general ones, and for system errors looks
 * the code up in a table. Windows codes are first matched to their errno counterparts, so both
 * kinds share the same wording. A code without a sentence is reported by its number.
 */
#include "core/files/failure_text.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "core/files/file_lock.h"
#include "core/files/json_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace wobblet {

namespace {

// Returns nullptr for a code it has no sentence for, which lets failure_text() fall back to the
// number. A new case needs no change elsewhere, except in windows_text() if Windows has its own
// code for it.
const char* generic_text(int e) {
    switch (e) {
    case ENOSPC:
        return "no queda espacio en el disco";
#ifdef EDQUOT
    case EDQUOT:
        return "se acabó el espacio que el disco le reserva a este usuario";
#endif
    case EACCES:
    case EPERM:
        return "no hay permiso para escribir ahí";
    case EROFS:
        return "el disco es de solo lectura";
    case EFBIG:
        return "el archivo no cabe: es más grande de lo que se permite";
    case EIO:
        return "el disco dio un error de lectura o escritura";
    case ENOENT:
        return "la carpeta no existe";
    case ENOTDIR:
        return "una parte de la ruta no es una carpeta";
    case EISDIR:
        return "hay una carpeta en el lugar del archivo";
    case EEXIST:
        return "ya hay otro archivo con ese nombre";
    case ENAMETOOLONG:
        return "la ruta es demasiado larga";
    case EMFILE:
    case ENFILE:
        return "hay demasiados archivos abiertos";
    case EBUSY:
    case ETXTBSY:
        return "otro programa está usando el archivo";
    case ELOOP:
        return "la ruta tiene demasiados enlaces";
    case EXDEV:
        return "el archivo y su carpeta temporal están en discos distintos";
    default:
        return nullptr;
    }
}

#ifdef _WIN32
const char* windows_text(int e) {
    switch (e) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return generic_text(ENOSPC);
    case ERROR_ACCESS_DENIED:
        return generic_text(EACCES);
    case ERROR_WRITE_PROTECT:
        return generic_text(EROFS);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return generic_text(ENOENT);
    // A file held open, a locked region and the failed steps of replacing a file all read as "in
    // use by another program".
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        return generic_text(EBUSY);
    case ERROR_FILENAME_EXCED_RANGE:
        return generic_text(ENAMETOOLONG);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return generic_text(EEXIST);
    default:
        return nullptr;
    }
}
#endif

} // namespace

std::string failure_text(const std::exception& error) {
    // The type is found at run time, so the exception must be caught by reference; a copy made as
    // std::exception would end at the last line. These two kinds come before std::system_error so
    // that their own wording wins even if they derive from it.
    if (dynamic_cast<const FileProblem*>(&error))
        return error.what();
    if (dynamic_cast<const LockBusy*>(&error))
        return "otro programa lleva demasiado rato guardando los recordatorios";
    // Also takes in std::filesystem::filesystem_error, which derives from it.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_code code = system->code();
        const char* text = nullptr;
        // The category decides which table applies, since the same number can mean different
        // things: 5 is access denied among Windows codes but usually an input/output error in
        // errno. Elsewhere the system category holds errno values too, so one table serves both.
        if (code.category() == std::generic_category())
            text = generic_text(code.value());
#ifdef _WIN32
        else if (code.category() == std::system_category())
            text = windows_text(code.value());
#else
        else if (code.category() == std::system_category())
            text = generic_text(code.value());
#endif
        if (text)
            return text;
        // Reached by codes the tables lack and by any other category, such as the one for streams.
        return "el sistema dio el error " + std::to_string(code.value());
    }
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "no queda memoria";
    // The exception's what() text is not passed on here, so the user sees just this fixed
    // sentence.
    return "falló algo inesperado";
}

} // namespace wobblet
