// Opening a library file only when no other user can have put code in it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace fadetype {

// A regular file owned by `user` or by root that neither group nor others
// may write.
bool isTrustedLibraryFile(const struct stat &status, uid_t user);

// Opens `path` for reading when it names a trusted file itself (not a
// symbolic link) for the effective user; returns the descriptor, or -1.
// The check is made on the opened descriptor, so the file cannot be
// swapped between the check and its use.
int openTrustedLibrary(const char *path);

}  // namespace fadetype
