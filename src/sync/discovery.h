#pragma once
// Finding the task lists of an account from a plain server address: the well-known address
// (RFC 6764), the user's principal, its calendar home, then the calendars there that hold
// tasks. And making a new task list (MKCALENDAR).

#include <functional>
#include <vector>

#include <QObject>
#include <QString>
#include <QUrl>

#include "sync/dav_client.h"

namespace wobblet::dav {

struct TaskList {
    QUrl url;
    QString name;
};

class Discovery : public QObject {
    Q_OBJECT
public:
    explicit Discovery(Client& client, QObject* parent = nullptr);

    using Found =
        std::function<void(const std::vector<TaskList>& lists, const QUrl& home, const QString& error)>;
    // The task lists of the account at `server`; `error` (Spanish) when none could be read.
    void find(const QUrl& server, Found done);

    using Made = std::function<void(const TaskList& list, const QString& error)>;
    // A new task list named `name` in the calendar home.
    void create(const QUrl& home, const QString& name, Made done);

private:
    void principal_at(std::vector<QUrl> candidates, Found done);
    void home_of(const QUrl& principal, Found done);
    void lists_in(const QUrl& home, Found done);

    Client& client_;
};

} // namespace wobblet::dav
