// What a loaded module offers, read through its three exports and checked
// before any of it is used.
#pragma once

#include <string>
#include <vector>

#include "hostkit/module_loader.h"

namespace hostkit {

struct Transition {
    int32_t index;
    std::string name;  // UTF-8
    std::string id;    // UTF-8
    TransProc proc;
};

struct ModuleCatalogue {
    std::string category;
    std::vector<Transition> transitions;

    // By display name (exact, else the one name equal ignoring ASCII case)
    // or by index; null when nothing matches.
    const Transition *find(const std::string &nameOrIndex) const;
};

// Limits on what a sane module hands out.
inline constexpr int32_t kMaxTransitions = 1024;
inline constexpr std::size_t kMaxCategoryBytes = 1024;

// Fills `catalogue` from `module`; false with `error` set when the module's
// answers make no sense (no category, a count outside 1..kMaxTransitions, a
// null descriptor or routine, an empty or unterminated name).
bool readCatalogue(const LoadedModule &module, ModuleCatalogue &catalogue, std::string &error);

// A zero-terminated UTF-16 text of at most `capacity` units as UTF-8;
// unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(const char16_t *units, std::size_t capacity);

}  // namespace hostkit
