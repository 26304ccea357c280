// A library a process is started with (LD_PRELOAD) so that its files in one folder meet a full disk: every
// write() to a file under the folder SD_FULL_DISK names fails with ENOSPC. Files are named by what the
// descriptor's /proc entry shows, so an unnamed temporary file (O_TMPFILE) there fails too.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    static const char* const folder = std::getenv("SD_FULL_DISK");
    if (folder && *folder) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[4096];
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            if (std::strncmp(target, folder, std::strlen(folder)) == 0) {
                errno = ENOSPC;
                return -1;
            }
        }
    }
    return real(fd, buf, count);
}
