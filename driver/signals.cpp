// signals.cpp -- the stop request that SIGINT and SIGTERM set.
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

void OnStopSignal(int sig) {
    if (stopSignal.exchange(sig) != 0) {
        Say(sig == SIGINT ? "morrowen: SIGINT again: ending at once\n"
                          : "morrowen: SIGTERM again: ending at once\n");
        _exit(128 + sig);
    }
    Say(sig == SIGINT ? "morrowen: SIGINT: stopping after this frame (again to end at once)\n"
                      : "morrowen: SIGTERM: stopping after this frame (again to end at once)\n");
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
    // A file-size limit makes a write fail with EFBIG, which the writers report and clean up
    // after, instead of killing the program with its temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() { return stopSignal.load() != 0; }

const char *StopSignalName() {
    switch (stopSignal.load()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "";
    }
}

int StopExitCode() {
    int sig = stopSignal.load();
    return sig ? 128 + sig : 0;
}
