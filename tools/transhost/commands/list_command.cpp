#include <cstdio>

#include "commands/commands.h"
#include "hostkit/system_text.h"
#include "io/json_text.h"

namespace transhost {

int runList(const ListOptions &options) {
    const ModuleSession session(options.module);
    const hostkit::ModuleCatalogue &catalogue = session.catalogue();
    std::string out;
    if (options.json) {
        out = "{\"module\": " + jsonString(session.path()) + ", \"category\": " + jsonString(catalogue.category) +
              ", \"count\": " + std::to_string(catalogue.transitions.size()) + ", \"transitions\": [";
        for (const hostkit::Transition &t : catalogue.transitions)
            out += std::string(t.index ? ", " : "") + "{\"index\": " + std::to_string(t.index) +
                   ", \"name\": " + jsonString(t.name) + ", \"id\": " + jsonString(t.id) + "}";
        out += "]}\n";
    } else {
        out = "module:   " + session.path() + "\ncategory: " + catalogue.category +
              "\ncount:    " + std::to_string(catalogue.transitions.size()) + "\n";
        for (const hostkit::Transition &t : catalogue.transitions) {
            const std::string index = std::to_string(t.index);
            out += std::string(index.size() < 3 ? 3 - index.size() : 0, ' ') + index + "  " + t.name +
                   std::string(t.name.size() < 16 ? 16 - t.name.size() : 1, ' ') + t.id + "\n";
        }
    }
    hostkit::writeText(stdout, out);  // main checks that stdout took it
    return 0;
}

}  // namespace transhost
