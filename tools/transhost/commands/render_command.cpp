/*
 * Renders a whole transition to a Y4M stream. The header goes out first, then each picture that
 * renderPair hands to the callback is written as a frame. The commit follows the render, so an
 * exception on the way skips it.
 */
#include "commands/commands.h"
#include "commands/render_support.h"
#include "io/output_file.h"
#include "io/y4m.h"

namespace transhost {

int runRender(const RenderOptions &o) {
    const ModuleSession session(o.module);
    const hostkit::Transition &transition = session.transition(o.transition);
    OutputFile out(o.output, {o.from, o.to});
    ClipPair pair(o.from, o.to, o.timing);
    const Y4mWriter writer(out.sink(), pair.outputHeader);
    writer.writeHeader();
    const RenderStats stats = renderPair(transition, pair, threadsOrDefault(o.threads), resolveProgress(o.progress),
                                         [&](int64_t, const Picture &picture) { writer.writeFrame(picture); });
    out.commit();
    printRenderSummary(transition, pair, stats, out.name());
    return 0;
}

}  // namespace transhost
