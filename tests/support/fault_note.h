// A line printed when the program faults (a fenced page touched, say):
// which case was running, so that a crash can be replayed.  The fault then
// goes on to whatever handler was there before (a sanitizer's, or the
// default one).
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace fadetype::test {

class FaultNote {
public:
    static void set(const std::string &text) {
        install();
        std::snprintf(note(), kNoteSize, "fault while running: %s\n", text.c_str());
    }

private:
    static constexpr std::size_t kNoteSize = 512;
    static char *note() {
        static char text[kNoteSize];
        return text;
    }
    static void print() {
        const char *text = note();
#ifdef _WIN32
        std::fputs(text, stderr);
        std::fflush(stderr);
#else
        if (write(2, text, std::strlen(text)) < 0) return;
#endif
    }

#ifdef _WIN32
    static LONG CALLBACK onException(EXCEPTION_POINTERS *e) {
        if (e->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) print();
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static void install() {
        static const bool done = AddVectoredExceptionHandler(1, onException) != nullptr;
        (void)done;
    }
#else
    static struct sigaction *previous() {
        static struct sigaction actions[2];
        return actions;
    }
    // Prints, puts the previous handler back and returns: the faulting
    // access runs again and reaches that handler.
    static void onFault(int signal) {
        print();
        sigaction(signal, &previous()[signal == SIGSEGV ? 0 : 1], nullptr);
    }
    static void install() {
        static const bool done = [] {
            struct sigaction action {};
            action.sa_handler = onFault;
            sigemptyset(&action.sa_mask);
            sigaction(SIGSEGV, &action, &previous()[0]);
            sigaction(SIGBUS, &action, &previous()[1]);
            return true;
        }();
        (void)done;
    }
#endif
};

}  // namespace fadetype::test
