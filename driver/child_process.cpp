// child_process.cpp -- programs started from this one, their output on a pipe.
#include "driver/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Starts a program with its standard output and errors on one pipe, and can also gather that
// output until the program ends. RunAndWait builds on StartChild and closes the pipe and reaps the
// child itself; a direct caller of StartChild takes over both duties with the descriptor and pid
// it gets.
extern char **environ;

namespace {

// The pointers lead into texts, which must outlive them unchanged; the null marks the end of the
// list.
std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> out;
    for (std::string &t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

bool StartChild(const std::vector<std::string> &args, const std::vector<std::string> *env,
                pid_t &pid, int &output, std::string &error) {
    pid = -1;
    output = -1;
    if (args.empty()) return false;
    int fds[2];
    // Close-on-exec keeps both original ends out of the new program; the copies dup2 makes on 1
    // and 2 stay open there.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot start ") + args[0] + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> argCopy = args, envCopy = env ? *env : std::vector<std::string>{};
    std::vector<char *> argv = Pointers(argCopy), envp = Pointers(envCopy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int r =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // With a writing end still open here, the reader would never see end of file.
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        pid = -1;
        error = "cannot start " + args[0] + ": " + std::strerror(r);
        return false;
    }
    output = fds[0];
    return true;
}

int RunAndWait(const std::vector<std::string> &args, std::string &output) {
    output.clear();
    pid_t pid = -1;
    int fd = -1;
    if (!StartChild(args, nullptr, pid, fd, output)) return -1;
    char buf[4096];
    // Drained before the wait, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        output.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
