// signals.cpp -- the stop request that SIGINT, SIGTERM and SIGHUP set.
#include "driver/signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// The first stop signal, 0 before any. Set from the handler, which may run on any thread.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void Say(const char *text) {
    // write() is safe in a handler; what it cannot write is lost, nothing more.
    ssize_t n = write(STDERR_FILENO, text, std::strlen(text));
    (void)n;
}

const char *Name(int sig) {
    return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "";
}

// "morrowen: " + the signal's name + rest, in one write: a second signal may come in the
// middle of the first one's handler.
void SayAbout(int sig, const char *rest) {
    char line[128];
    size_t n = 0;
    for (const char *part : {"morrowen: ", Name(sig), rest})
        for (; *part && n + 1 < sizeof line; ++part)
            line[n++] = *part;
    line[n] = 0;
    Say(line);
}

void OnStopSignal(int sig) {
    if (stopSignal.exchange(sig) != 0) {
        SayAbout(sig, " again: ending at once\n");
        _exit(128 + sig);
    }
    SayAbout(sig, ": stopping after this frame (again to end at once)\n");
}

} // namespace

void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // Restarted system calls: a signal must not turn a file write into an error.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // The terminal or session going away ends the run the same way (the editor keeps its
    // unsaved edits).
    sigaction(SIGHUP, &sa, nullptr);
    // A file-size limit makes a write fail with EFBIG, which the writers report and clean up
    // after, instead of killing the program with its temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() { return stopSignal.load() != 0; }

const char *StopSignalName() { return Name(stopSignal.load()); }

int StopExitCode() {
    int sig = stopSignal.load();
    return sig ? 128 + sig : 0;
}
