#include "module_location.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace mltfadetype {
namespace {

// The folder of the file this function was loaded from: MLT may reach the
// MLT module through a symbolic link (a repository folder of links), and
// the fadetype module sits beside the real file.
std::string ownFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&ownFolder), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return {};
    const std::string path(resolved);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string modulePath() {
    if (const char *chosen = secure_getenv("FADETYPE_MODULE"); chosen && *chosen) return chosen;
    if (const std::string folder = ownFolder(); !folder.empty()) {
        for (const char *relative : {FADETYPE_MODULE_FILE, FADETYPE_MODULE_FROM_MLT_DIR}) {
            const std::string candidate = folder + "/" + relative;
            if (access(candidate.c_str(), F_OK) == 0) return candidate;
        }
    }
    return FADETYPE_INSTALLED_MODULE;
}

}  // namespace mltfadetype
