// import_child.cpp -- the asset library run in a child process under a memory and a time
// limit: its crash, its runaway allocation or its endless loop becomes one line, and the
// parent writes the outputs only when the child finished.
#include "tools/grvtool/import_child.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include <nlohmann/json.hpp>

#include "modules/base/file_read.h"
#include "modules/base/file_write.h"
#include "scene/writer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Exit codes of the child besides 0 (the scene is written).
constexpr int kChildRefused = 2;  // the model was refused: the reason is in "error"
constexpr int kChildNoMemory = 3; // an allocation failed under the memory limit
constexpr int kChildNoOutput = 4; // the staged outputs could not be written

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

bool WriteText(const fs::path &path, const std::string &text) {
    std::string error;
    return WriteFileAtomic(path.string(), text.data(), text.size(), error);
}

std::string ResultJson(const ImportResult &r) {
    json j;
    j["triangles"] = r.triangles;
    j["objects"] = r.objects;
    j["materials"] = r.materials;
    j["lights"] = r.lights;
    j["modelCamera"] = r.modelCamera;
    j["camera"] = r.camera;
    j["turnedToZUp"] = r.turnedToZUp;
    j["upReason"] = r.upReason;
    j["boundsMin"] = {r.boundsMin.x, r.boundsMin.y, r.boundsMin.z};
    j["boundsMax"] = {r.boundsMax.x, r.boundsMax.y, r.boundsMax.z};
    j["textures"] = json::array();
    for (const std::string &t : r.texturesWritten)
        j["textures"].push_back(fs::path(t).filename().string());
    j["warnings"] = r.warnings;
    // Names from the model are bytes, not always UTF-8: replaced rather than refused.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ReadResultJson(const std::string &text, ImportResult &r, std::vector<std::string> &textures) {
    try {
        json j = json::parse(text);
        r.triangles = j.at("triangles").get<int64_t>();
        r.objects = j.at("objects").get<int32_t>();
        r.materials = j.at("materials").get<int32_t>();
        r.lights = j.at("lights").get<int32_t>();
        r.modelCamera = j.at("modelCamera").get<bool>();
        r.camera = j.at("camera").get<std::string>();
        r.turnedToZUp = j.at("turnedToZUp").get<bool>();
        r.upReason = j.at("upReason").get<std::string>();
        const json &lo = j.at("boundsMin"), &hi = j.at("boundsMax");
        r.boundsMin = {lo.at(0).get<float>(), lo.at(1).get<float>(), lo.at(2).get<float>()};
        r.boundsMax = {hi.at(0).get<float>(), hi.at(1).get<float>(), hi.at(2).get<float>()};
        textures = j.at("textures").get<std::vector<std::string>>();
        r.warnings = j.at("warnings").get<std::vector<std::string>>();
        return true;
    } catch (const json::exception &) {
        return false;
    }
}

// The child's whole life: limits, the import, the staged outputs. Never returns.
[[noreturn]] void RunChild(const ImportOptions &given, const ImportLimits &limits,
                           const fs::path &stage) {
    if (limits.maxMemory && !kAddressSanitizer) {
        // The sanitizer's shadow memory is address space too: no limit under it.
        struct rlimit as {
            static_cast<rlim_t>(limits.maxMemory), static_cast<rlim_t>(limits.maxMemory)
        };
        setrlimit(RLIMIT_AS, &as);
    }
    if (kAddressSanitizer)
        // The sanitizer's handler would turn the library's crash into an exit code: the
        // parent names the signal, so the signals end the child as they would elsewhere.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            signal(sig, SIG_DFL);
    if (limits.maxSeconds) {
        // A second line behind the parent's clock: processor time alone.
        struct rlimit cpu {
            static_cast<rlim_t>(limits.maxSeconds) + 1, static_cast<rlim_t>(limits.maxSeconds) + 2
        };
        setrlimit(RLIMIT_CPU, &cpu);
    }
    int code = 0;
    try {
        ImportOptions options = given;
        options.textures = (stage / "textures").string();
        GRV_SCENE scene;
        ImportResult result;
        std::string error;
        if (!ImportScene(options, scene, result, error)) {
            // The library turns a failed allocation into its error text.
            code = error.find("bad_alloc") != std::string::npos
                       ? kChildNoMemory
                       : (WriteText(stage / "error", error) ? kChildRefused : kChildNoOutput);
        } else if (!SaveScene(scene, (stage / "scene.grv").string(), error) ||
                   !WriteText(stage / "result.json", ResultJson(result))) {
            code = WriteText(stage / "error", error) ? kChildRefused : kChildNoOutput;
        }
    } catch (const std::bad_alloc &) {
        code = kChildNoMemory;
    } catch (const std::exception &e) {
        code = WriteText(stage / "error", std::string("the importer failed: ") + e.what())
                   ? kChildRefused
                   : kChildNoOutput;
    }
    _exit(code); // no exit handlers: they belong to the parent
}

std::string SignalName(int sig) {
    const char *abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

} // namespace

std::string ImportMemoryText(uint64_t bytes) {
    constexpr uint64_t kMB = uint64_t(1) << 20, kGB = uint64_t(1) << 30;
    if (bytes % kGB == 0) return std::to_string(bytes / kGB) + " GB";
    if (bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
    return std::to_string(bytes) + " bytes";
}

bool ParseImportMemory(const std::string &text, uint64_t &bytes) {
    if (text.empty()) return false;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 12) return false;
    uint64_t n = std::stoull(text.substr(0, digits));
    std::string unit = text.substr(digits);
    for (char &c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    uint64_t scale;
    if (unit == "M" || unit == "MB")
        scale = uint64_t(1) << 20;
    else if (unit == "G" || unit == "GB")
        scale = uint64_t(1) << 30;
    else
        return false;
    if (n == 0 || n > (uint64_t(1) << 44) / scale) return false;
    bytes = n * scale;
    return true;
}

bool ImportInChild(const ImportOptions &options, const ImportLimits &limits, StagedImport &out,
                   std::string &error) {
    out = StagedImport{};
    const std::string who = options.model + ": ";
    // A FIFO or a device would block or stream the library's read: regular files only.
    if (!options.modelBytes) {
        const int fd = OpenRegularFile(options.model, error);
        if (fd < 0) {
            error = who + error;
            return false;
        }
        close(fd);
    }
    std::error_code ec;
    std::string stageTemplate = (fs::temp_directory_path(ec) / "grvtool-import-XXXXXX").string();
    if (ec) stageTemplate = "/tmp/grvtool-import-XXXXXX";
    std::vector<char> name(stageTemplate.begin(), stageTemplate.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error = who + "cannot make a working folder " + stageTemplate + ": " + std::strerror(errno);
        return false;
    }
    const fs::path stage(name.data());
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(dir, e);
        }
    } cleanup{stage};

    std::fflush(nullptr); // nothing buffered is written twice
    pid_t pid = fork();
    if (pid < 0) {
        error = who + "cannot start the importer: " + std::strerror(errno);
        return false;
    }
    if (pid == 0) RunChild(options, limits, stage);

    // The wall clock too: a child blocked on a file or sleeping uses no processor time.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.maxSeconds);
    int status = 0;
    bool timedOut = false;
    for (auto pause = std::chrono::milliseconds(1);;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            error = who + "lost the importer: " + std::strerror(errno);
            return false;
        }
        if (limits.maxSeconds && Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    const std::string tooLong = "took longer than " + std::to_string(limits.maxSeconds) + " s";
    if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        error = who + "the importer " + tooLong;
        return false;
    }
    if (WIFSIGNALED(status)) {
        error = who + "the importer crashed (" + SignalName(WTERMSIG(status)) + ")";
        return false;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kChildNoMemory) {
        error = who + "the importer needs more than " + ImportMemoryText(limits.maxMemory);
        return false;
    }
    std::string readError;
    if (code == kChildRefused) {
        std::string why;
        ReadWholeFile((stage / "error").string(), why, readError, 1 << 20);
        // A file the child could not write (a file-size limit, a full disk) is named where
        // it was to go.
        const std::pair<std::string, std::string> places[] = {
            {(stage / "scene.grv").string(), options.out},
            {(stage / "textures").string(), options.textures}};
        for (const auto &[staged, real] : places)
            if (size_t at = why.find(staged); at != std::string::npos)
                why.replace(at, staged.size(), real);
        error = why.empty() ? who + "the importer failed" : why;
        return false;
    }
    std::string resultText;
    if (code != 0 || !ReadWholeFile((stage / "result.json").string(), resultText, readError) ||
        !ReadResultJson(resultText, out.result, out.textureNames) ||
        !ReadWholeFile((stage / "scene.grv").string(), out.scene, readError)) {
        error =
            who + "the importer ended without a result (exit code " + std::to_string(code) + ")";
        return false;
    }
    for (const std::string &t : out.textureNames) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile((stage / "textures" / t).string(), bytes, readError)) {
            error = who + "the importer's texture " + t + " is gone: " + readError;
            return false;
        }
        out.textures.push_back(std::move(bytes));
    }
    return true;
}
