/*
 * Prints the transitions in a module's catalogue, as JSON or as an aligned text table. Both forms
 * are built completely in one string, which a single call then writes to stdout, so an exception
 * while building leaves nothing half printed.
 */
#include <cstdio>

#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "hostkit/printable_text.h"
#include "hostkit/system_text.h"

namespace transhost {

int runList(const ListOptions &options) {
    const ModuleSession session(options.module);
    const hostkit::ModuleCatalogue &catalogue = session.catalogue();
    std::string out;
    if (options.json) {
        using nlohmann::ordered_json;
        ordered_json transitions = ordered_json::array();
        for (const hostkit::Transition &t : catalogue.transitions)
            transitions.push_back({{"index", t.index}, {"name", t.name}, {"id", t.id}});
        const ordered_json doc = {{"module", session.path()},
                                  {"category", catalogue.category},
                                  {"count", catalogue.transitions.size()},
                                  {"transitions", std::move(transitions)}};
        // The replace handler turns bytes that are not valid UTF-8 into U+FFFD; the default
        // handler would make dump throw on such a name.
        out = doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    } else {
        // What the module gave is shown with its control characters escaped.
        using hostkit::printableText;
        out = "module:   " + printableText(session.path()) + "\ncategory: " + printableText(catalogue.category) +
              "\ncount:    " + std::to_string(catalogue.transitions.size()) + "\n";
        for (const hostkit::Transition &t : catalogue.transitions) {
            const std::string index = std::to_string(t.index), name = printableText(t.name);
            // Widths are counted after escaping. Index 7 gets two spaces in front, and a name of
            // 16 bytes or more still gets one space before the id.
            out += std::string(index.size() < 3 ? 3 - index.size() : 0, ' ') + index + "  " + name +
                   std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') + printableText(t.id) + "\n";
        }
    }
    hostkit::writeText(stdout, out);  // main checks that stdout took it
    return 0;
}

}  // namespace transhost
