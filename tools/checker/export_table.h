// What a loaded module exports, read from the module itself: the ELF
// dynamic symbol table of the loaded file, or the PE export directory of the
// loaded image.
#pragma once

#include <string>
#include <vector>

namespace checker {

// The names of every symbol the module defines for others to use (on
// Windows an export without a name as "ordinal N"), sorted; false with
// `error` set when the table cannot be read.
bool readExportedNames(void *moduleHandle, std::vector<std::string> &names, std::string &error);

// The address a name or (Windows) an ordinal resolves to; null if none.
void *resolveExport(void *moduleHandle, const char *name);
#ifdef _WIN32
void *resolveOrdinal(void *moduleHandle, unsigned ordinal);
#endif

}  // namespace checker
