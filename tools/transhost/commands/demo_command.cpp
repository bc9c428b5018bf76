/*
 * Renders every transition of a module over two generated clips and gathers the results in a
 * folder with an HTML index. The run first refuses a demo that would write too much, then writes
 * the clips. Each transition gets a timed render for its contact sheet and optional y4m stream,
 * and, where WebP output is available, a second render for the animation. Both passes fill in one
 * page entry, where an empty file name means that the file was not made. The page is written last,
 * from all entries, while the clips still exist.
 */
#include <chrono>
#include <cstdio>
#include <set>

#include "commands/commands.h"
#include "commands/render_support.h"
#include "commands/demo_page.h"
#include "failure.h"
#include "hostkit/counted_text.h"
#include "hostkit/printable_text.h"
#include "hostkit/system_text.h"
#include "image/contact_sheet.h"
#include "image/demo_clips.h"
#include "image/png_output.h"
#include "image/webp_output.h"
#include "io/output_file.h"
#include "render/progress.h"

namespace transhost {
namespace {

constexpr Ratio kDemoRate{25, 1};
constexpr double kSheetFractions[] = {0.0, 0.25, 0.5, 0.75, 1.0};
// A demo that would write more than this (clips included, even when they
// are removed afterwards) needs --allow-large.
constexpr double kLargeDemoBytes = 4e9;

Y4mHeader demoHeader(PictureSize size) {
    Y4mHeader header;
    header.size = size;
    header.rate = kDemoRate;
    header.aspect = {1, 1};
    header.chroma = "420jpeg";
    return header;
}

double streamBytes(const Y4mHeader &header, int64_t frames) {
    // The 6 bytes are the "FRAME" marker and its newline before each y4m picture. At 640x360 in
    // 4:2:0 a picture takes 345600 bytes, so 50 frames come to 50 * 345606 = 17280300 bytes plus
    // the stream header.
    return static_cast<double>(formatY4mHeader(header).size()) +
           static_cast<double>(frames) * static_cast<double>(header.size.frameBytes() + 6);
}

void refuseLargeDemo(const DemoOptions &o, std::size_t transitions) {
    // The two clips are written in any case, and one stream per transition only with y4m, so 10
    // transitions make 12 streams. Sheets and animations are left out of the estimate.
    const std::size_t streams = 2 + (o.y4m ? transitions : 0);
    const double bytes = static_cast<double>(streams) * streamBytes(demoHeader(o.size), o.frames);
    if (bytes <= kLargeDemoBytes || o.allowLarge) return;
    char why[200];
    std::snprintf(why, sizeof why,
                  "%dx%d with %s would write %.1f GB (%s); choose a smaller --size or "
                  "--frames, or pass --allow-large",
                  o.size.width, o.size.height, hostkit::countedText(o.frames, "frame").c_str(), bytes / 1e9,
                  hostkit::countedText(static_cast<int64_t>(streams), "y4m stream").c_str());
    fail(o.directory, why);
}

void writeClip(const std::string &path, const Y4mHeader &header, int64_t frames, void (*draw)(Picture &, int64_t)) {
    OutputFile out(path);
    const Y4mWriter writer(out.sink(), header);
    writer.writeHeader();
    // The same buffer is handed to `draw` for each frame, so a drawing function finds the previous
    // frame's picture in it, not a blank one.
    Picture picture(header.size);
    for (int64_t k = 0; k < frames; ++k) {
        draw(picture, k);
        writer.writeFrame(picture);
    }
    out.commit();
}

// The clips the demo renders from, removed at the end unless they were
// asked for.
class DemoClips {
public:
    DemoClips(const std::string &dir, const DemoOptions &o) : keep_(o.y4m) {
        const std::string prefix = dir + (keep_ ? "clip-" : ".clip-");
        a = prefix + "a.y4m";
        b = prefix + "b.y4m";
        const Y4mHeader header = demoHeader(o.size);
        try {
            writeClip(a, header, o.frames, drawBarsFrame);
            writeClip(b, header, o.frames, drawPatternFrame);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so temporary
            // clips are removed here before the error travels on.
            removeUnlessKept();
            throw;
        }
    }
    ~DemoClips() { removeUnlessKept(); }
    DemoClips(const DemoClips &) = delete;
    DemoClips &operator=(const DemoClips &) = delete;

    std::string a, b;

private:
    void removeUnlessKept() const {
        if (keep_) return;
        hostkit::removeFile(a);
        hostkit::removeFile(b);
    }

    bool keep_;
};

// A display name as a file name: letters, digits, '-' and '_' kept; the
// index is added when another transition already has the name.
std::string fileStem(const hostkit::Transition &transition, std::set<std::string> &used) {
    std::string stem;
    for (const char c : transition.name) {
        // Compared by ASCII range and byte by byte, so a UTF-8 character of three bytes becomes
        // three underscores.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        stem += plain ? c : '_';
    }
    // Names that differ only in replaced characters collide: "A b" and "A_b" both give "A_b", and
    // the second, with index 7, becomes "A_b-7". The longer stem is recorded too, so that a later
    // name spelled that way is noticed.
    if (!used.insert(stem).second) used.insert(stem += "-" + std::to_string(transition.index));
    return stem;
}

std::string sheetLabel(double fraction, int64_t k) {
    char label[64];
    std::snprintf(label, sizeof label, "%.2f: frame %lld", fraction, static_cast<long long>(k));
    return label;
}

// What every transition's renders share.
struct DemoRun {
    // A reference, as are the clips below, so both have to outlive this record.
    const DemoOptions &options;
    std::string dir;  // with a trailing '/'
    const DemoClips &clips;
    unsigned threads;
    bool progress, animations;
};

// The timed render: every frame, into the stream when one is asked for and
// into the contact sheet.
void renderTimed(const DemoRun &run, const hostkit::Transition &transition, const std::string &stem, DemoPageEntry &entry) {
    ClipPair pair(run.clips.a, run.clips.b, {run.options.frames, 0.0});
    std::unique_ptr<OutputFile> stream;
    std::unique_ptr<Y4mWriter> writer;
    if (run.options.y4m) {
        entry.streamFile = stem + ".y4m";
        stream = std::make_unique<OutputFile>(run.dir + entry.streamFile);
        writer = std::make_unique<Y4mWriter>(stream->sink(), pair.outputHeader);
        writer->writeHeader();
    }
    ContactSheet sheet(transition.name + " (transition " + std::to_string(transition.index) + ")", run.options.size,
                       static_cast<int>(std::size(kSheetFractions)));
    // The stream takes pictures in the order of the calls and ignores `k`, so it relies on
    // renderPair delivering them in frame order.
    entry.render = renderPair(transition, pair, run.threads, run.progress, [&](int64_t k, const Picture &picture) {
        if (writer) writer->writeFrame(picture);
        // There is no stop at the first match, because fractions can share a frame: in a render of
        // one frame all five cells show frame 0. With 50 frames, 0.25 * 49 = 12.25 fills the
        // second cell from frame 12.
        for (std::size_t i = 0; i < std::size(kSheetFractions); ++i)
            if (frameAtFraction(kSheetFractions[i], pair.frames) == k)
                sheet.setCell(static_cast<int>(i), picture, sheetLabel(kSheetFractions[i], k));
    });
    // Reached only when renderPair has returned normally, so a render that throws is never
    // committed.
    if (stream) stream->commit();
    entry.sheetFile = stem + ".png";
    OutputFile png(run.dir + entry.sheetFile);
    writePng(sheet.image(), png);
}

// The animation, from a render of its own so that encoding it does not
// count in the render's time.
void renderAnimation(const DemoRun &run, const hostkit::Transition &transition, const std::string &stem, DemoPageEntry &entry) {
    // Taken before the clips are opened and read again after the commit, so the figure covers
    // rendering, encoding and writing together.
    const auto start = std::chrono::steady_clock::now();
    entry.animationFile = stem + ".webp";
    ClipPair pair(run.clips.a, run.clips.b, {run.options.frames, 0.0});
    OutputFile out(run.dir + entry.animationFile);
    AnimationWriter animation(out, run.options.size, kDemoRate, run.options.frames);
    // Passing the writer's wanted frames lets a long transition be animated from a subset, which
    // is why the frame count for the page is read from the writer below and not from the options.
    renderPair(
        transition, pair, run.threads, run.progress,
        [&](int64_t k, const Picture &picture) { animation.addFrame(k, picture); },
        animation.wantedFrames());
    animation.commit();
    entry.animationSize = animation.size();
    entry.animationFrames = animation.frameCount();
    entry.animationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int runDemo(const DemoOptions &o) {
    const ModuleSession session(o.module);
    const std::vector<hostkit::Transition> &transitions = session.catalogue().transitions;
    // Comes before the folder is created, so a refused demo leaves nothing on disk.
    refuseLargeDemo(o, transitions.size());
    if (const std::string why = hostkit::createDirectories(o.directory); !why.empty())
        fail(o.directory, "cannot create the directory: " + why);
    const std::string dir = o.directory + "/";

    // Declared ahead of `run`, which refers to it, and alive until the function returns or throws:
    // temporary clips last through every render and are removed on either path.
    const DemoClips clips(dir, o);
    const std::string clipFiles = o.y4m ? ", clips " + clips.a + " and " + clips.b : "";
    hostkit::printText(stderr, "transhost: demo: %dx%d, %s at 25 fps%s\n", o.size.width, o.size.height,
                       hostkit::countedText(o.frames, "frame").c_str(), clipFiles.c_str());

    DemoPage page;
    page.size = o.size;
    page.frames = o.frames;
    page.rate = kDemoRate;
    const bool animations = webpOutputAvailable();
    if (!animations)
        page.notes.push_back("animations skipped: " + noWebpOutputText() +
                             "; the contact sheets show every transition" +
                             (o.y4m ? ", and ffmpeg makes videos of the y4m renders"
                                    : ", and --y4m keeps every render as y4m for ffmpeg to make videos of"));
    for (const std::string &note : page.notes) hostkit::printText(stderr, "transhost: demo: %s\n", note.c_str());

    const DemoRun run{o, dir, clips, threadsOrDefault(o.threads), resolveProgress(o.progress), animations};
    std::set<std::string> stems;
    // Kept clips count as files, while index.html does not, since the closing line names it
    // separately. With y4m and animations, 3 transitions give 2 + 3 * 3 = 11.
    int files = o.y4m ? 2 : 0;
    for (const hostkit::Transition &transition : transitions) {
        DemoPageEntry entry;
        entry.name = transition.name;
        entry.index = transition.index;
        // One set serves the whole run, so of two clashing names the one later in the catalogue
        // gets the suffix.
        const std::string stem = fileStem(transition, stems);

        renderTimed(run, transition, stem, entry);
        if (run.animations) renderAnimation(run, transition, stem, entry);

        hostkit::printText(stderr, "transhost: demo: %s: %s in %.3f s (%.1f fps)",
                           hostkit::printableText(transition.name).c_str(),
                           hostkit::countedText(entry.render.frames, "frame").c_str(), entry.render.seconds,
                           entry.render.framesPerSecond);
        if (run.animations) hostkit::printText(stderr, "; animation %.2f s", entry.animationSeconds);
        // The arrow goes before the first file that exists, whichever of the three it is, and
        // commas before the rest.
        const char *separator = " -> ";
        for (const std::string *file : {&entry.animationFile, &entry.sheetFile, &entry.streamFile}) {
            if (file->empty()) continue;
            hostkit::printText(stderr, "%s%s", separator, file->c_str());
            separator = ", ";
            ++files;
        }
        hostkit::printText(stderr, "\n");
        page.entries.push_back(std::move(entry));
    }
    writeDemoPage(dir + "index.html", page);
    hostkit::printText(stderr, "transhost: demo: %s, %s and index.html in %s\n",
                       hostkit::countedText(static_cast<int64_t>(transitions.size()), "transition").c_str(),
                       hostkit::countedText(files, "file").c_str(), o.directory.c_str());
    return 0;
}

}  // namespace transhost
