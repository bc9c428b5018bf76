#include "platform/posix_trusted_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace fadetype {

bool isTrustedLibraryFile(const struct stat &status, uid_t user) {
    if (!S_ISREG(status.st_mode)) return false;
    if (status.st_uid != user && status.st_uid != 0) return false;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int openTrustedLibrary(const char *path) {
    // O_NONBLOCK: a FIFO put in the file's place must not hold the caller.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !isTrustedLibraryFile(status, geteuid())) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace fadetype
