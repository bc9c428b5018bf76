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

// The rules a module's answers are held to, shared by readCatalogue (which
// stops at the first problem that leaves an answer unusable) and the checker
// (which reports every problem).
enum class Severity {
    Unusable,  // a host cannot use the answer: readCatalogue refuses the module
    Fault,     // breaks a rule of the ABI, though a host can go on
    Doubt,     // allowed, yet a sign of a mistake
};

struct CatalogueProblem {
    Severity severity;
    std::string text;
};
using CatalogueProblems = std::vector<CatalogueProblem>;

// What GetTransType returned: not null, terminated within kMaxCategoryBytes,
// not empty and free of control characters.
void checkCategory(const char *category, CatalogueProblems &problems);
// What GetTransCount returned: within 1..kMaxTransitions.
void checkCount(int32_t count, CatalogueProblems &problems);
// What GetTransInfo(index) returned for an index below `count`: not null,
// with a render routine, reserved words 0, a name and an identifier (a GUID
// without braces) terminated, zero-filled and free of control characters
// and unpaired surrogates.
void checkDescriptor(const TransInfo *info, int32_t index, int32_t count, CatalogueProblems &problems);

// Fills `catalogue` from `module`; false with `error` set to the first
// problem that leaves an answer unusable (no category, a count outside
// 1..kMaxTransitions, a null descriptor or routine, an empty or
// unterminated name or identifier).
bool readCatalogue(const LoadedModule &module, ModuleCatalogue &catalogue, std::string &error);

// `text` with its ASCII letters lowered and every other byte as it is,
// whatever the locale (names compared without letter case).
std::string asciiLowered(std::string text);

// The name under which a host that allows only [a-z0-9_-] in its own names
// offers a transition (the MLT module's service names): ASCII letters
// lowered, every other byte but digits, '_' and '-' made '_', after
// "fadetype.".  Names that map to one service name hide each other there.
std::string serviceName(const std::string &displayName);

// A zero-terminated UTF-16 text of at most `capacity` units as UTF-8;
// unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(const char16_t *units, std::size_t capacity);

}  // namespace hostkit
