#pragma once
// Passwords in the system's credential store, through QtKeychain: the Secret Service or
// KWallet on Linux, the Credential Manager on Windows. Nothing here writes a password
// anywhere else. Every call answers once, from the event loop.

#include <functional>
#include <optional>

#include <QString>

namespace wobblet::secrets {

enum class Status {
    Ok,
    Missing,     // the store answered: no such entry
    Unavailable, // no store answers (none runs, or it refused)
};

// Whether this build has a credential store at all.
bool built_in();

// The entry's name for an account, unique to the program (Windows names a credential by it).
QString key_for(const QString& user, const QString& server);

void read(const QString& key, std::function<void(Status, const QString& password)> done);
void write(const QString& key, const QString& password, std::function<void(Status)> done);
void remove(const QString& key, std::function<void(Status)> done);

// The same, waiting in a nested event loop (for the command line).
Status read_now(const QString& key, QString& password);
Status write_now(const QString& key, const QString& password);
Status remove_now(const QString& key);

} // namespace wobblet::secrets
