/*
 * Opens a module through the system's loader, fetches its exports by name and works out where the
 * default module lies. Three small functions per platform hide the loader behind an opaque handle,
 * which LoadedModule owns until its destructor. Failure is kept as text: a file that does not load
 * and a missing export both fill `error_`, which is what ok() looks at. The export pointers are
 * valid only as long as the object.
 */
#include "hostkit/module_loader.h"

#include "hostkit/system_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <system_error>
#include <vector>

namespace hostkit {
namespace {

#ifdef _WIN32
void *openLibrary(const std::string &path, std::string &error) {
    // No dialog box for a file that is not a module: the error is reported.
    DWORD previousMode = 0;
    // Sets the mode for this thread alone and puts it back afterwards, so other threads keep
    // theirs.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryW(systemPath(path).c_str());
    // Must be read before the mode is restored, since that call may replace the thread's last
    // error.
    const DWORD code = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!module) error = "cannot load module: " + windowsErrorText(code);
    return reinterpret_cast<void *>(module);
}
void *findSymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void *openLibrary(const std::string &path, std::string &error) {
    // A bare file name would make dlopen search the library path instead.
    const std::string located = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes a module with unresolved functions fail here rather than at a later call;
    // RTLD_LOCAL keeps its symbols from serving libraries loaded after it.
    void *handle = dlopen(located.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() starts with the path, which the caller's message names already.
        const char *why = dlerror();
        error = why ? why : "cannot load module";
        // The 2 stands for the colon and blank after the path: "./a.so: file too short" becomes
        // "file too short".
        if (error.compare(0, located.size() + 2, located + ": ") == 0) error.erase(0, located.size() + 2);
    }
    return handle;
}
void *findSymbol(void *handle, const char *name) { return dlsym(handle, name); }
void closeLibrary(void *handle) { dlclose(handle); }
#endif

template <class Fn>
Fn lookUp(void *handle, const char *name, std::string &error) {
    void *address = findSymbol(handle, name);
    // Keeps the first missing name; later lookups still run but do not overwrite it.
    if (!address && error.empty()) error = std::string("the module does not export ") + name;
    return reinterpret_cast<Fn>(address);
}

}  // namespace

LoadedModule::LoadedModule(const std::string &path) {
    handle_ = openLibrary(path, error_);
    if (!handle_) return;
    getTransType = lookUp<GetTransTypeFn>(handle_, "GetTransType", error_);
    getTransCount = lookUp<GetTransCountFn>(handle_, "GetTransCount", error_);
    getTransInfo = lookUp<GetTransInfoFn>(handle_, "GetTransInfo", error_);
}

LoadedModule::~LoadedModule() {
    // A module that lacks an export still has its handle, so it is closed here too.
    if (handle_) closeLibrary(handle_);
}

std::string defaultModulePath() {
    std::string self;
#ifdef _WIN32
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result that fills the buffer means the path was cut, so `self` stays empty and the folder
    // becomes "." below.
    if (n > 0 && n < buffer.size()) self = utf8FromWide(std::wstring_view(buffer.data(), n));
    const std::size_t slash = self.find_last_of("\\/");
    const char *separator = "\\";  // LoadLibrary wants backslashes in a path
#else
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink neither terminates the text nor reports that it was cut, so a full buffer is taken
    // as cut.
    if (n > 0 && static_cast<std::size_t>(n) < buffer.size()) self.assign(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = self.find_last_of('/');
    const char *separator = "/";
#endif
    const std::string directory = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    const std::string beside = directory + separator + FADETYPE_MODULE_FILE;
    const std::filesystem::path installedDir(FADETYPE_INSTALLED_MODULE_DIR);
    std::error_code ec;
    // With `ec` a failing lookup counts as not there instead of throwing.
    if (installedDir.empty() || std::filesystem::exists(pathFromUtf8(beside), ec)) return beside;
    // A relative install folder is taken from the executable's folder: from /opt/x/bin, "../lib"
    // leads to /opt/x/lib after normalising.
    const std::filesystem::path installed =
        (installedDir.is_absolute() ? installedDir : pathFromUtf8(directory) / installedDir) / FADETYPE_MODULE_FILE;
    // lexically_normal also gives Windows paths their backslashes.
    return std::filesystem::exists(installed, ec) ? utf8FromPath(installed.lexically_normal()) : beside;
}

}  // namespace hostkit
