// transhost: a command-line host for transition modules of this ABI.
// Exit codes: 0 success, 1 failure (one line on stderr naming the file),
// 2 usage error.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "checker/check_child.h"
#include "commands/commands.h"
#include "failure.h"
#include "hostkit/printable_text.h"
#include "hostkit/system_text.h"
#include "image/webp_output.h"
#include "io/kept_stdout.h"
#include "io/y4m.h"

namespace {

using namespace transhost;
using hostkit::printText;

constexpr int kUsageError = 2;

// Returns the exit code as well as printing, so a caller can report and leave in one statement.
int usageError(const std::string &message) {
    printText(stderr, "transhost: %s (see transhost --help)\n", hostkit::printableText(message).c_str());
    return kUsageError;
}

// A CLI11 validator answers with an empty string when the text is fine and with the complaint
// otherwise. The isfinite test is needed because infinity is greater than 0 and would pass the
// last comparison.
const CLI::Validator kPositiveSeconds(
    [](std::string &text) -> std::string {
        double value = 0;
        return CLI::detail::lexical_cast(text, value) && std::isfinite(value) && value > 0
                   ? std::string()
                   : "must be a positive number of seconds";
    },
    "> 0");

const CLI::Validator kDemoFrames(
    [](std::string &text) -> std::string {
        // The seconds come from a whole-number division and are rounded down.
        const std::string range = "1 to " + std::to_string(kMaxDemoFrames) + " frames (" +
                                  std::to_string(kMaxDemoFrames / 25) + " s at 25 fps)";
        int64_t value = 0;
        if (!CLI::detail::lexical_cast(text, value)) return "must be a whole number of frames, " + range;
        return value >= 1 && value <= kMaxDemoFrames ? std::string() : "the demo renders " + range + ", not " + text;
    },
    "1.." + std::to_string(kMaxDemoFrames));

// "" when `text` is a size the tool takes, else what is wrong with it.
std::string parseSize(const std::string &text, PictureSize &size) {
    // The %c after the height catches anything left over, so exactly two conversions means the
    // text ended with the height: "640x360" gives 2, "640x360p" gives 3 and "640" gives 1.
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return "--size " + text + " is not WxH with sides in 1.." + std::to_string(kMaxSide);
    // Sides that pass one by one can still make too large an area: 16384x8192 is 134217728
    // samples, twice the limit. The product is taken in 64 bits.
    if (int64_t{w} * h > kMaxLumaSamples)
        return "--size " + text + " is " + std::to_string(int64_t{w} * h) + " samples in area, more than the " +
               std::to_string(kMaxLumaSamples) + " (8192x8192) a picture may have";
    size = {w, h};
    return "";
}

// A parse error named by the first argument nobody took, when there is
// one: that argument is what the user mistyped, whatever else is missing.
std::string parseErrorText(const CLI::App &app, const CLI::ParseError &e) {
    // Asks the subcommands too, since a word typed after a command is left over there and not in
    // the app itself.
    const std::vector<std::string> untaken = app.remaining(true);
    if (untaken.empty()) return e.what();
    const std::string &first = untaken.front();
    // A lone "-" is not called an option, because it stands for stdin or stdout. The value is cut
    // off, so "--sise=3" is reported as '--sise'.
    if (first.size() > 1 && first[0] == '-') return "unknown option '" + first.substr(0, first.find('=')) + "'";
    // When no command was recognised, the leftover word stood where a command should be; otherwise
    // it is one argument too many for the command that was.
    if (app.get_subcommands().empty()) return "unknown command '" + first + "'";
    return "unexpected argument '" + first + "'";
}

// Whatever a command printed must have reached stdout.
int checkedStdout(int code) {
    // Output may still sit in the buffers of cout and stdio, so a full disk or closed pipe can
    // first show at these flushes. A command that succeeded then still ends with 1. The stream's
    // error flag also catches an earlier write that failed, and errno may be 0 by that time, in
    // which case EIO supplies the text.
    std::cout.flush();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout) return code;
    std::fprintf(stderr, "transhost: stdout: write failed: %s\n", std::strerror(errno ? errno : EIO));
    return 1;
}

// An empty name names no file: it is refused, not taken for the default.
const CLI::Validator kModuleName(
    [](std::string &text) -> std::string { return text.empty() ? "the module's name is empty" : std::string(); }, "");

// The option keeps a reference to `module` and writes to it during the parse, so the string has to
// live at least that long. This holds for the other helpers that add options as well.
void addModuleOption(CLI::App &command, std::string &module) {
    command.add_option("--module", module, "transition module to load (default: the fadetype module beside transhost, else the installed one)")
        ->type_name("PATH")
        ->check(kModuleName);
}

// The callbacks run during the parse and set the caller's `choice`. Giving both flags is a usage
// error, and giving neither leaves the choice as it was.
void addProgressFlags(CLI::App &command, ProgressChoice &choice) {
    auto *show = command.add_flag_callback("--progress", [&] { choice = ProgressChoice::Show; },
                                           "show progress on stderr even when it is not a terminal");
    auto *hide = command.add_flag_callback("--no-progress", [&] { choice = ProgressChoice::Hide; }, "never show progress");
    show->excludes(hide);
}

void addTimingOptions(CLI::App &command, TimingChoice &timing) {
    // Zero is refused at the parse, so a count given by the user is at least one frame.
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

int runTranshost(int argc, char **argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is reported as a write error instead
#endif
    CLI::App app("transhost: renders the transitions of a transition module between two y4m clips", "transhost");
    app.set_version_flag("-V,--version", "transhost " TRANSHOST_VERSION);
    // Exactly one command has to be given, which the dispatch at the end relies on when it takes
    // demo as the one left over.
    app.require_subcommand(1);
    app.footer("Exit codes: 0 success, 1 failure (one line on stderr naming the file), 2 usage error.");
    app.failure_message([](const CLI::App *, const CLI::Error &e) { return std::string(e.what()); });

    std::string helpTopic;
    CLI::App *helpCommand = app.add_subcommand("help", "show this usage, or a command's");
    helpCommand->add_option("COMMAND", helpTopic, "the command to show");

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
    CLI::App *previewCommand = app.add_subcommand("preview", "write a labelled contact sheet PNG of a transition, or an animated WebP");
    addModuleOption(*previewCommand, preview.module);
    previewCommand->add_option("TRANSITION", preview.transition, "display name or index (see list)")->required();
    previewCommand->add_option("--from", preview.from, "the clip the transition leaves (y4m, - for stdin)")->type_name("A")->required();
    previewCommand->add_option("--to", preview.to, "the clip the transition enters (y4m, - for stdin)")->type_name("B")->required();
    // The delimiter splits one word into several values, each checked by itself: 0,0.5,1 gives
    // three fractions, and 0,1.5 is refused for its second.
    previewCommand->add_option("--at", preview.at, "fractions of the transition to show (default 0,0.25,0.5,0.75,1)")
        ->delimiter(',')
        ->check(CLI::Range(0.0, 1.0));
    previewCommand->add_option("-o,--output", preview.output, "the PNG to write, or an animation of every frame when it ends in .webp")
        ->type_name("OUT")
        ->required();
    addTimingOptions(*previewCommand, preview.timing);
    addJobsOption(*previewCommand, preview.threads);

    DemoOptions demo;
    // Kept as text until the parse is over; the default goes through parseSize like a size typed
    // by the user.
    std::string demoSize = "640x360";
    CLI::App *demoCommand = app.add_subcommand(
        "demo", "render every transition between two built-in clips: animations, contact sheets, index.html");
    addModuleOption(*demoCommand, demo.module);
    demoCommand->add_option("-o,--output", demo.directory, "output directory (default demo-out)")->type_name("DIR");
    demoCommand->add_option("--size", demoSize, "picture size WxH (default 640x360)")->type_name("WxH");
    demoCommand->add_option("--frames", demo.frames, "frames per clip, 1 to " + std::to_string(kMaxDemoFrames) + " (default 50)")
        ->type_name("N")
        ->check(kDemoFrames);
    demoCommand->add_flag("--y4m", demo.y4m, "also write the two clips and every render as y4m");
    demoCommand->add_flag("--allow-large", demo.allowLarge, "write the demo even when it takes more than 4 GB");
    addJobsOption(*demoCommand, demo.threads);
    addProgressFlags(*demoCommand, demo.progress);

    CheckOptions check;
    CLI::App *checkCommand = app.add_subcommand("check", "check a module for conformance, safety, determinism and speed");
    // The module as the other commands take it (--module) or as a word of
    // its own; one of the two at most.
    std::string checkModuleWord;
    // The option is kept in a variable so that the MODULE word below can exclude it.
    auto *checkModuleOption = checkCommand
        ->add_option("--module", check.module,
                     "the module to check (default: the fadetype module beside transhost, else the installed one)")
        ->type_name("PATH")
        ->check(kModuleName);
    checkCommand->add_option("MODULE", checkModuleWord, "the module to check, as --module")
        ->check(kModuleName)
        ->excludes(checkModuleOption);
    checkCommand->allow_windows_style_options(false);  // a MODULE path may start with a slash
    checkCommand->add_flag("--json", check.json, "print the report as one JSON document");
    // The two checks work together: the range alone would let 0 through, and the first check alone
    // sets no upper end. What passes is above 0 and at most 86400 seconds, one day.
    checkCommand->add_option("--timeout", check.caseSeconds, "seconds a render case may take (default 10)")
        ->type_name("SECONDS")
        ->check(kPositiveSeconds)
        ->check(CLI::Range(0.0, 86400.0));
    checkCommand->add_option("-j,--jobs", check.jobs, "check N transitions at once (default: half the cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 64u));
    checkCommand->footer("Exit codes: 0 no check failed, 1 a check failed, 2 usage error.");
    std::vector<std::string> checkChildArguments;
    // An empty group name keeps the command out of the help text, though it can still be called.
    CLI::App *checkChildCommand = app.add_subcommand("check-child")->group("");  // internal: one part of a check
    checkChildCommand->add_option("ARGUMENTS", checkChildArguments);
    checkChildCommand->allow_windows_style_options(false);

    // Caught ahead of the parse so that a bare call gets a message that lists the commands.
    if (argc < 2) return usageError("a command is required: list, render, preview, demo, check or help");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 also throws for --help and --version, with the exit code of a success. app.exit
        // prints their text, and the result still depends on whether stdout took it.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return checkedStdout(app.exit(e));
        return usageError(parseErrorText(app, e));
    }
    if (*helpCommand) {
        if (helpTopic.empty()) {
            // The formatter is called directly because app.help() hands over to the command that
            // was parsed, which here is help itself.
            std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
            return checkedStdout(0);
        }
        // The empty filter makes this return all the commands; without an argument the call would
        // return just those parsed.
        for (const CLI::App *command : app.get_subcommands({}))
            if (command->get_name() == helpTopic) {
                std::cout << command->help(app.get_name());
                return checkedStdout(0);
            }
        return usageError("unknown command '" + helpTopic + "'");
    }
    // Stdin can be read only once, so it cannot deliver two clips.
    if (render.from == "-" && render.to == "-") return usageError("--from and --to cannot both be stdin");
    if (preview.from == "-" && preview.to == "-") return usageError("--from and --to cannot both be stdin");
    // count tells whether --at was typed at all, so even a list equal to the default is refused
    // for an animation.
    if (isWebpPath(preview.output) && previewCommand->count("--at"))
        return usageError("--at chooses the frames of a contact sheet; an animation (.webp) shows every frame");
    // Runs whichever command was given. Without --size it sees 640x360, which passes, so only a
    // size typed for demo can fail here.
    if (const std::string wrong = parseSize(demoSize, demo.size); !wrong.empty()) return usageError(wrong);
    // Before the module is loaded: what it prints must not enter the stream.
    if ((*renderCommand && render.output == "-") || (*previewCommand && preview.output == "-"))
        if (const std::string why = divertStdoutToStderr(); !why.empty()) {
            printText(stderr, "transhost: stdout: %s\n", why.c_str());
            return 1;
        }

    // Usage errors have all returned 2 by now; what goes wrong inside a command is caught below
    // and ends with 1. A command's own code passes through checkedStdout, which replaces it with 1
    // when stdout did not take the output.
    try {
        if (*listCommand) return checkedStdout(runList(list));
        if (*renderCommand) return checkedStdout(runRender(render));
        if (*previewCommand) return checkedStdout(runPreview(preview));
        if (*checkCommand) {
            // The word and the option exclude each other, so this never overrides a --module the
            // user gave.
            if (!checkModuleWord.empty()) check.module = checkModuleWord;
            return checkedStdout(runCheck(check));
        }
        if (*checkChildCommand) return checkedStdout(checker::runCheckChildCommand(checkChildArguments));
        // Help has returned already and the parse required a command, so only demo remains.
        return checkedStdout(runDemo(demo));
    } catch (const Failure &e) {
        printText(stderr, "transhost: %s\n", hostkit::printableText(e.what()).c_str());
    } catch (const std::bad_alloc &) {
        // bad_alloc is a std::exception, so its handler has to stand before the general one. The
        // fixed text needs no string to be built when memory has run out.
        std::fprintf(stderr, "transhost: out of memory\n");
    } catch (const std::exception &e) {
        printText(stderr, "transhost: %s\n", hostkit::printableText(e.what()).c_str());
    }
    return 1;
}

}  // namespace

#ifdef _WIN32
// The wide entry point (-municode): the arguments as the user typed them,
// whatever the ANSI code page, in UTF-8 from here on.
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> arguments = hostkit::utf8Arguments(argc, argv);
    // These point into the strings of `arguments`, which must therefore stay alive and unchanged
    // until runTranshost returns.
    std::vector<char *> pointers;
    for (std::string &argument : arguments) pointers.push_back(argument.data());
    // An argv ends with a null pointer after its last argument; argc does not count it.
    pointers.push_back(nullptr);
    return runTranshost(argc, pointers.data());
}
#else
int main(int argc, char **argv) { return runTranshost(argc, argv); }
#endif
