// A program start for the single-instance tests, as main() runs the guard:
//   single_instance_helper NAME start   acquire; exit 0 when another instance answered,
//                                       10 when this process became the first
//   single_instance_helper NAME crash   acquire and end at once without releasing, as a
//                                       crashed instance would (exit 11 when it was first)
//   single_instance_helper NAME race T  wait until T (ms since the epoch), then acquire;
//                                       exit 0 when another instance answered; when first,
//                                       run until told "show" (then release, exit 10) or
//                                       for at most 5 s (then release, exit 12)
// Any mode exits 13 when the guard found no place for its server.
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/channel/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const bool race = std::strcmp(argv[2], "race") == 0;
    if (race) {
        if (argc != 4)
            return 2;
        const qint64 go = QByteArray(argv[3]).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < go)
            QThread::usleep(200);
    }
    wobblet::SingleInstance guard(&app, QString::fromLocal8Bit(argv[1]));
    if (!guard.placed())
        return 13;
    const bool first = guard.acquire();
    if (std::strcmp(argv[2], "crash") == 0) {
        std::fflush(nullptr);
        std::_Exit(first ? 11 : 1);
    }
    if (!race || !first)
        return first ? 10 : 0;
    QObject::connect(&guard, &wobblet::SingleInstance::activated, &app, [&] { app.exit(10); });
    QTimer::singleShot(5000, &app, [&] { app.exit(12); });
    const int status = app.exec();
    guard.release();
    return status;
}
