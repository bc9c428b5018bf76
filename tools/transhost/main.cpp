// transhost: a command-line host for transition modules of this ABI.
// Exit codes: 0 success, 1 failure (one line on stderr naming the file),
// 2 usage error.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "commands/commands.h"
#include "failure.h"
#include "io/y4m.h"

namespace {

using namespace transhost;

constexpr int kUsageError = 2;

int usageError(const std::string &message) {
    std::fprintf(stderr, "transhost: %s (see transhost --help)\n", message.c_str());
    return kUsageError;
}

const CLI::Validator kPositiveSeconds(
    [](std::string &text) -> std::string {
        double value = 0;
        return CLI::detail::lexical_cast(text, value) && std::isfinite(value) && value > 0
                   ? std::string()
                   : "must be a positive number of seconds";
    },
    "> 0");

bool parseSize(const std::string &text, PictureSize &size) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2) return false;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t{w} * h > kMaxLumaSamples) return false;
    size = {w, h};
    return true;
}

void addModuleOption(CLI::App &command, std::string &module) {
    command.add_option("--module", module, "transition module to load (default: the fadetype module beside transhost)")
        ->type_name("PATH");
}

void addProgressFlags(CLI::App &command, ProgressChoice &choice) {
    auto *show = command.add_flag_callback("--progress", [&] { choice = ProgressChoice::Show; },
                                           "show progress on stderr even when it is not a terminal");
    auto *hide = command.add_flag_callback("--no-progress", [&] { choice = ProgressChoice::Hide; }, "never show progress");
    show->excludes(hide);
}

void addTimingOptions(CLI::App &command, TimingChoice &timing) {
    command.add_option("--frames", timing.frames, "frames to render (default: the shorter clip's frame count)")
        ->type_name("N")
        ->check(CLI::Range(int64_t{1}, int64_t{1} << 40));
    command.add_option("--duration", timing.duration, "length of the transition in seconds (default: frames / frame rate)")
        ->type_name("SECONDS")
        ->check(kPositiveSeconds);
}

void addJobsOption(CLI::App &command, unsigned &threads) {
    command.add_option("-j,--jobs", threads, "render in N lanes, frame k in lane k mod N (default 4; the output depends on N only)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
}

}  // namespace

int main(int argc, char **argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is reported as a write error instead
#endif
    CLI::App app("transhost: renders the transitions of a transition module between two y4m clips", "transhost");
    app.set_version_flag("--version", "transhost " TRANSHOST_VERSION);
    app.require_subcommand(1);
    app.footer("Exit codes: 0 success, 1 failure (one line on stderr naming the file), 2 usage error.");
    app.failure_message([](const CLI::App *, const CLI::Error &e) { return std::string(e.what()); });

    ListOptions list;
    CLI::App *listCommand = app.add_subcommand("list", "list the module's category and transitions");
    addModuleOption(*listCommand, list.module);
    listCommand->add_flag("--json", list.json, "print JSON");

    RenderOptions render;
    CLI::App *renderCommand = app.add_subcommand("render", "render a transition from clip A to clip B as y4m");
    addModuleOption(*renderCommand, render.module);
    renderCommand->add_option("TRANSITION", render.transition, "display name or index (see list)")->required();
    renderCommand->add_option("--from", render.from, "the clip the transition leaves (y4m, - for stdin)")->type_name("A")->required();
    renderCommand->add_option("--to", render.to, "the clip the transition enters (y4m, - for stdin)")->type_name("B")->required();
    renderCommand->add_option("-o,--output", render.output, "output y4m (default: - for stdout)")->type_name("OUT");
    addTimingOptions(*renderCommand, render.timing);
    addJobsOption(*renderCommand, render.threads);
    addProgressFlags(*renderCommand, render.progress);

    PreviewOptions preview;
    CLI::App *previewCommand = app.add_subcommand("preview", "write a labelled contact sheet PNG of a transition");
    addModuleOption(*previewCommand, preview.module);
    previewCommand->add_option("TRANSITION", preview.transition, "display name or index (see list)")->required();
    previewCommand->add_option("--from", preview.from, "the clip the transition leaves (y4m, - for stdin)")->type_name("A")->required();
    previewCommand->add_option("--to", preview.to, "the clip the transition enters (y4m, - for stdin)")->type_name("B")->required();
    previewCommand->add_option("--at", preview.at, "fractions of the transition to show (default 0,0.25,0.5,0.75,1)")
        ->delimiter(',')
        ->check(CLI::Range(0.0, 1.0));
    previewCommand->add_option("-o,--output", preview.output, "the PNG to write")->type_name("SHEET")->required();
    addTimingOptions(*previewCommand, preview.timing);
    addJobsOption(*previewCommand, preview.threads);

    DemoOptions demo;
    std::string demoSize = "1280x720";
    CLI::App *demoCommand = app.add_subcommand("demo", "render every transition between two built-in clips");
    addModuleOption(*demoCommand, demo.module);
    demoCommand->add_option("-o,--output", demo.directory, "output directory (default demo-out)")->type_name("DIR");
    demoCommand->add_option("--size", demoSize, "picture size WxH (default 1280x720)")->type_name("WxH");
    demoCommand->add_option("--frames", demo.frames, "frames per clip (default 50)")->check(CLI::Range(int64_t{1}, int64_t{100000}));
    addJobsOption(*demoCommand, demo.threads);
    addProgressFlags(*demoCommand, demo.progress);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        return usageError(e.what());
    }
    if (render.from == "-" && render.to == "-") return usageError("--from and --to cannot both be stdin");
    if (preview.from == "-" && preview.to == "-") return usageError("--from and --to cannot both be stdin");
    if (!parseSize(demoSize, demo.size))
        return usageError("--size " + demoSize + " is not WxH with sides in 1.." + std::to_string(kMaxSide));

    try {
        if (*listCommand) return runList(list);
        if (*renderCommand) return runRender(render);
        if (*previewCommand) return runPreview(preview);
        return runDemo(demo);
    } catch (const Failure &e) {
        std::fprintf(stderr, "transhost: %s\n", e.what());
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "transhost: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "transhost: %s\n", e.what());
    }
    return 1;
}
