#include "commands/commands.h"
#include "commands/render_support.h"
#include "image/webp_output.h"

namespace transhost {

// The preview as an animated WebP: every frame of the render (or a stride
// of a long one), in place of the contact sheet's chosen fractions.
int runAnimationPreview(const PreviewOptions &o) {
    requireWebpOutput(o.output);  // before any work
    const ModuleSession session(o.module);
    const hostkit::Transition &transition = session.transition(o.transition);
    OutputFile out(o.output, {o.from, o.to});
    ClipPair pair(o.from, o.to, o.timing);
    AnimationWriter animation(out, pair.outputHeader.size, pair.outputHeader.rate, pair.frames);
    const RenderStats stats = renderPair(
        transition, pair, threadsOrDefault(o.threads), false,
        [&](int64_t k, const Picture &picture) { animation.addFrame(k, picture); },
        animation.wantedFrames());
    animation.commit();
    printRenderSummary(transition, pair, stats, out.name());
    return 0;
}

}  // namespace transhost
