// export_child.cpp -- the editor's export as a child process, and what it prints.
#include "driver/export_child.h"

#include "driver/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Runs an export as a child process and turns the lines it prints into a percentage, a time left
// and one outcome. ExportChildStart fills a fresh ExportChild and starts the child; the caller
// then polls until ExportChildPoll returns false, which is also where the child is reaped and its
// partial video renamed or removed. ExportChildCancel just marks the run and signals the child, so
// polling has to go on after it.
extern char **environ;

namespace fs = std::filesystem;

namespace {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// "export:  37%  12.3 frames/s  0:42 left": the percentage, -1 for another line.
int ProgressPercent(const std::string &line) {
    int percent = -1, end = 0;
    // The count alone matches "export: 60 frames ..." too: the sign must follow it.
    if (std::sscanf(line.c_str(), "export: %d%%%n", &percent, &end) != 1 || end == 0) return -1;
    return percent;
}

// Hands over whole lines; a tail without its newline stays in pending, so a line split between two
// reads is parsed once complete.
void TakeLines(ExportChild &c) {
    for (size_t nl; (nl = c.pending.find('\n')) != std::string::npos;) {
        std::string line = c.pending.substr(0, nl);
        c.pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const int percent = ProgressPercent(line);
        if (percent >= 0) {
            c.percent = percent;
            const double spent = Seconds() - c.startedAt;
            // Assumes an even pace: 10 s spent at 25 percent gives 10 * 75 / 25 = 30 s left. At 0
            // percent there is nothing to divide by, and secondsLeft keeps its value.
            if (percent > 0) c.secondsLeft = spent * (100 - percent) / percent;
        } else if (!line.empty()) {
            c.lastLine = line;
            if (line.rfind("export: ", 0) == 0 && line.find(" written to ") != std::string::npos)
                c.summary = line;
        }
    }
}

} // namespace

std::vector<std::string> ExportChildArguments(const ExportChildOptions &o, const std::string &out) {
    std::vector<std::string> a = {"--data",   o.home, "--mode", Size(o.modeWidth, o.modeHeight),
                                  "--export", out,    "--fps",  std::to_string(o.fps),
                                  "--log",    "-"};
    if (o.width > 0 && o.height > 0) a.insert(a.end(), {"--size", Size(o.width, o.height)});
    if (o.ssaa > 1) a.insert(a.end(), {"--ssaa", std::to_string(o.ssaa)});
    if (o.motionBlur > 1) a.insert(a.end(), {"--motion-blur", std::to_string(o.motionBlur)});
    if (o.range)
        a.insert(a.end(), {"--from", std::to_string(o.from), "--to", std::to_string(o.to)});
    return a;
}

bool ExportChildStart(ExportChild &c, const ExportChildOptions &o, std::string &error) {
    c = ExportChild{};
    fs::path file = o.file;
    if (file.is_relative()) file = fs::path(o.home) / file;
    c.file = file.lexically_normal().string();
    // Beside the video, with its extension (the container follows it).
    fs::path partial = file.parent_path() /
                       ("." + file.stem().string() + ".editor-export" + file.extension().string());
    // For home /show and file a.mp4 this is /show/.a.editor-export.mp4; staying in the same folder
    // lets the final rename put the video in place without copying it.
    c.partial = partial.string();
    std::vector<std::string> args = ExportChildArguments(o, c.partial);
    args.insert(args.begin(), o.program);
    // The child needs no screen: it draws off screen and plays no sound.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 &&
            std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back("SDL_VIDEODRIVER=offscreen");
    env.emplace_back("SDL_AUDIODRIVER=dummy");
    std::string why;
    if (!StartChild(args, &env, c.pid, c.output, why)) {
        error = "cannot start the export: " + why;
        return false;
    }
    // Without this the read loop in ExportChildPoll would wait for the child's next output and
    // hold up the caller.
    fcntl(c.output, F_SETFL, fcntl(c.output, F_GETFL) | O_NONBLOCK);
    c.startedAt = Seconds();
    return true;
}

bool ExportChildPoll(ExportChild &c, std::string &outcome, bool &failed) {
    if (c.pid < 0) return false;
    char buf[4096];
    for (;;) {
        ssize_t n = read(c.output, buf, sizeof buf);
        if (n > 0) {
            c.pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // nothing more now (EAGAIN), or the end (0)
    }
    TakeLines(c);
    int status = 0;
    // WNOHANG gives 0 while the child runs. The output above was read before this answer, so the
    // child may have printed more in between; that is why the pipe is read again below.
    const pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == 0) return true;
    // Ended: what it printed last, then the outcome.
    for (ssize_t n; (n = read(c.output, buf, sizeof buf)) > 0;)
        c.pending.append(buf, static_cast<size_t>(n));
    c.pending += '\n';
    TakeLines(c);
    close(c.output);
    c.output = -1;
    // From now on polls return false at once, and a cancel sends no signal to a pid that may
    // belong to another process.
    c.pid = -1;
    std::error_code ec;
    const bool ok = r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Tested before the exit status: a stopped export still finishes its file and can end with
    // success, and that short video must not replace the target.
    if (c.cancelled) {
        fs::remove(c.partial, ec);
        outcome = "export cancelled: nothing written";
        failed = true;
        return false;
    }
    if (!ok) {
        fs::remove(c.partial, ec);
        outcome = "export failed: " +
                  (c.lastLine.empty() ? std::string("the exporter ended") : c.lastLine);
        failed = true;
        return false;
    }
    fs::rename(c.partial, c.file, ec);
    if (ec) {
        fs::remove(c.partial, ec);
        outcome = "export failed: cannot put the video at " + c.file + ": " + ec.message();
        failed = true;
        return false;
    }
    // "export: 120 frames (4.00 s) written to PATH": said with the file's own name.
    const std::string &said = c.summary;
    // For "120 frames (4.00 s)" the match is at 27, so substr(8, 19) cuts out exactly that text;
    // the path after it is the partial name and is dropped.
    const size_t at = said.find(" written to ");
    if (said.rfind("export: ", 0) == 0 && at != std::string::npos)
        outcome = "exported " + said.substr(8, at - 8) + " to " + c.file;
    else
        outcome = "exported to " + c.file;
    failed = false;
    return false;
}

void ExportChildCancel(ExportChild &c) {
    // One signal at most: a second SIGTERM would end the program at once instead of after its
    // frame.
    if (c.pid < 0 || c.cancelled) return;
    c.cancelled = true;
    kill(c.pid, SIGTERM); // it finishes the frame it draws and ends
}
