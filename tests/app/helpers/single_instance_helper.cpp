// A second program start for the single-instance tests, as main() runs the guard:
//   single_instance_helper NAME start   acquire; exit 0 when another instance answered,
//                                       10 when this process became the first
//   single_instance_helper NAME crash   acquire and end at once without releasing, as a
//                                       crashed instance would (exit 11 when it was first)
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    wobblet::SingleInstance guard(&app, QString::fromLocal8Bit(argv[1]));
    const bool first = guard.acquire();
    if (std::strcmp(argv[2], "crash") == 0) {
        std::fflush(nullptr);
        std::_Exit(first ? 11 : 1);
    }
    return first ? 10 : 0;
}
