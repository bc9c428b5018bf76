#include "plugin/catalogue.h"

#include "transitions/renderers.h"

namespace fadetype {

// Constant-initialised: in place from the moment the module is loaded, with
// no code run.  Aggregate initialisation fills every code unit after each
// text's terminator with 0.
TransInfo transitionCatalogue[kTransitionCount] = {
    {0, u"Fade", FadeProc, 0, u"2981D185-D52E-44f4-ABD5-3CE83890E32E"},
    {0, u"Wave", WaveProc, 0, u"9C91C7DA-1ABE-4304-BD50-CE7780E77EEA"},
    {0, u"H_random_line", HRandomLineProc, 0, u"B6A86CA4-2864-415c-8620-6E4341812E35"},
    {0, u"V_random_line", VRandomLineProc, 0, u"470EC1DC-A0F0-4dd4-BB2D-D312C39F54F2"},
    {0, u"Drop_bounce", DropBounceProc, 0, u"8EF84F2E-C203-4f98-84D1-959EF228456D"},
};

const char *categoryText = "fade type";

}  // namespace fadetype
