// Loads a transition module the way an editor does: by path, then the three
// exports by name.  Nothing else of the module is used.
#pragma once

#include <string>

#include <fadetype/fadetype.h>

namespace hostkit {

class LoadedModule {
public:
    // Loads `path`; on failure `ok()` is false and `error()` says why.
    explicit LoadedModule(const std::string &path);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    // The dlopen or LoadLibrary handle; null when the file did not load.
    void *nativeHandle() const { return handle_; }

    GetTransTypeFn getTransType = nullptr;
    GetTransCountFn getTransCount = nullptr;
    GetTransInfoFn getTransInfo = nullptr;

private:
    void *handle_ = nullptr;
    std::string error_;
};

// The fadetype module beside the running executable when it is there, else
// the installed one (the install's module folder as seen from the folder of
// the running executable) when that is there, else the one beside it (whose
// absence then shows in the load error).
std::string defaultModulePath();

}  // namespace hostkit
