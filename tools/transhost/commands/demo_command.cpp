#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands/commands.h"
#include "image/contact_sheet.h"
#include "image/demo_clips.h"
#include "failure.h"
#include "io/output_file.h"
#include "image/png_output.h"
#include "render/progress.h"

namespace transhost {
namespace {

constexpr Ratio kDemoRate{25, 1};
constexpr double kSheetFractions[] = {0.0, 0.25, 0.5, 0.75, 1.0};

void writeClip(const std::string &path, const Y4mHeader &header, int64_t frames, void (*draw)(Picture &, int64_t)) {
    OutputFile out(path);
    const Y4mWriter writer(out.sink(), header);
    writer.writeHeader();
    Picture picture(header.size);
    for (int64_t k = 0; k < frames; ++k) {
        draw(picture, k);
        writer.writeFrame(picture);
    }
    out.commit();
}

// A display name as a file name: letters, digits, '-' and '_' kept.
std::string fileStem(const std::string &name) {
    std::string stem;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        stem += plain ? c : '_';
    }
    return stem;
}

}  // namespace

int runDemo(const DemoOptions &o) {
    const ModuleSession session(o.module);
    std::error_code ec;
    std::filesystem::create_directories(o.directory, ec);
    if (ec) fail(o.directory, "cannot create the directory: " + ec.message());
    const std::string dir = o.directory + "/";

    Y4mHeader header;
    header.size = o.size;
    header.rate = kDemoRate;
    header.aspect = {1, 1};
    header.chroma = "420jpeg";
    const std::string clipA = dir + "clip-a.y4m", clipB = dir + "clip-b.y4m";
    writeClip(clipA, header, o.frames, drawBarsFrame);
    writeClip(clipB, header, o.frames, drawPatternFrame);
    std::fprintf(stderr, "transhost: demo: clips %s and %s (%dx%d, %lld frames, 25 fps)\n", clipA.c_str(),
                 clipB.c_str(), o.size.width, o.size.height, static_cast<long long>(o.frames));

    const bool sheets = pngOutputAvailable();
    const unsigned threads = o.threads ? o.threads : defaultThreadCount();
    const bool progress = o.progress == ProgressChoice::Show || (o.progress == ProgressChoice::Auto && stderrIsTerminal());
    for (const Transition &transition : session.catalogue().transitions) {
        ClipPair pair(clipA, clipB, {o.frames, 0.0});
        const std::string stem = dir + fileStem(transition.name);
        OutputFile out(stem + ".y4m");
        const Y4mWriter writer(out.sink(), pair.outputHeader);
        writer.writeHeader();
        ContactSheet sheet(transition.name + " (transition " + std::to_string(transition.index) + ")", o.size,
                           static_cast<int>(std::size(kSheetFractions)));
        const RenderStats stats = renderPair(transition, pair, threads, progress, [&](int64_t k, const Picture &picture) {
            writer.writeFrame(picture);
            for (std::size_t i = 0; sheets && i < std::size(kSheetFractions); ++i) {
                if (frameAtFraction(kSheetFractions[i], pair.frames) != k) continue;
                char label[64];
                std::snprintf(label, sizeof label, "%.2f: frame %lld", kSheetFractions[i], static_cast<long long>(k));
                sheet.setCell(static_cast<int>(i), picture, label);
            }
        });
        out.commit();
        if (sheets) {
            OutputFile png(stem + ".png");
            writePng(sheet.image(), png);
        }
        std::fprintf(stderr, "transhost: demo: %s: %s.y4m%s (%.2f s, %.1f fps)\n", transition.name.c_str(),
                     stem.c_str(), sheets ? (" and " + stem + ".png").c_str() : "", stats.seconds,
                     stats.framesPerSecond);
    }
    if (!sheets) std::fprintf(stderr, "transhost: demo: contact sheets skipped: this build has no PNG output\n");
    const std::size_t transitions = session.catalogue().transitions.size();
    std::fprintf(stderr, "transhost: demo: %zu transitions, %zu files in %s\n", transitions,
                 2 + transitions * (sheets ? 2 : 1), o.directory.c_str());
    return 0;
}

}  // namespace transhost
