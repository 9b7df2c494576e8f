// Exits 0 when the named mutex given as the only argument exists, 1 when it does not, 2 on
// misuse: a second process's view of the mutex.
#include <string>

#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string name = argv[1];
    const std::wstring wide(name.begin(), name.end()); // the tests use ASCII names
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str());
    if (!h)
        return 1;
    CloseHandle(h);
    return 0;
}
