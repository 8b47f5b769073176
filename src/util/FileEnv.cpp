/*
 * Forwards each call straight to the matching POSIX function, so the default environment behaves
 * as the system does, errno included.
 */
#include "util/FileEnv.h"

#include <cstdio>
#include <unistd.h>

long FileEnv::write(int fd, const void* data, unsigned long count) const {
    return ::write(fd, data, count);
}

int FileEnv::fsync(int fd) const {
    return ::fsync(fd);
}

int FileEnv::rename(const char* from, const char* to) const {
    return ::rename(from, to);
}

const FileEnv& FileEnv::Default() {
    // A function-local static is built once on first call and lives until exit, so the returned
    // reference stays valid.
    static const FileEnv real;
    return real;
}
