// base.cpp -- log targets, tagged allocator, library lookup and paths.
#include "modules/base/base.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "include/text255.h"

namespace {

// Keeps the process-wide services behind one lazily built State(): log targets, tag counts for
// memory, built-in library tables with open handles, and paths. A log text passes through
// SYS_DbgLog to the file, standard error and the hook, whichever are set; Report shapes a message
// first and then joins the same path. Memory blocks carry a header that leads SYS_MemFree back to
// the counter SYS_MemGet raised. Library lookup goes from a registered table or a host library to
// a handle, and from the handle to an entry point.
struct BuiltinLib {
    std::string name;
    std::vector<SYS_BuiltinProc> procs;
};

// A handle is a pointer to one of these; built-ins point at their table.
struct Lib {
    // Set for a built-in, and then host stays null; otherwise host holds the dlopen handle.
    // SYS_DlGetProc and SYS_DlClose tell the two cases apart by these fields.
    BuiltinLib *builtin = nullptr;
    void *host = nullptr;
};

struct TagCount {
    size_t bytes = 0;
    size_t blocks = 0;
};

// Every block carries its size and tag in front of the caller's bytes.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
    // Points at a map key, so tag entries must not be erased while a block or an interned tag
    // still refers to them; nothing here erases one.
    const std::string *tag; // points into the tag map's keys, which never move
};

struct BaseState {
    FILE *logFile = nullptr;
    bool logStderr = false;
    SYS_LogHook hook = nullptr;
    void *hookUser = nullptr;
    std::map<std::string, TagCount> tags;
    // Held by pointer so that a table keeps its address when the vector grows, since open handles
    // point at it.
    std::vector<std::unique_ptr<BuiltinLib>> builtins;
    std::vector<std::unique_ptr<Lib>> libs; // open handles
    std::string home = "./";
    std::string temp = "/tmp";
    std::string reportName = "morrowen";
};

// Built on first use and never destroyed: records in other units' statics take and give
// back blocks while the program starts and ends, outside any construction order.
BaseState &State() {
    static BaseState *s = new BaseState;
    return *s;
}

// Maps the Windows names of the GL libraries to the host's; other names go to dlopen unchanged.
// The comparison is case-sensitive.
const char *HostNameFor(const char *name) {
    if (std::strcmp(name, "OpenGL32.dll") == 0) return "libGL.so.1";
    if (std::strcmp(name, "glu32.dll") == 0) return "libGLU.so.1";
    return name;
}

} // namespace

int SYS_BaseInit(SYS_DlHandle, int, char **, void **out) {
    if (out) *out = nullptr;
    return 1;
}

void SYS_BaseDone() {
    if (State().logFile) {
        std::fclose(State().logFile);
        State().logFile = nullptr;
    }
}

void SYS_DbgLog(const char *text) {
    if (!text) return;
    if (State().logFile) {
        std::fputs(text, State().logFile);
        std::fflush(State().logFile);
    }
    if (State().logStderr) std::fputs(text, stderr);
    if (State().hook) State().hook(text, State().hookUser);
}

void SYS_DbgPrintf(const char *text) { SYS_DbgLog(text); }

bool SYS_SetLogTarget(const char *target) {
    if (State().logFile) {
        std::fclose(State().logFile);
        State().logFile = nullptr;
    }
    // The old target is dropped before the new one is tried, so after a failed open neither a file
    // nor standard error receives the log. The hook is not affected.
    State().logStderr = false;
    if (!target || !*target) return true;
    if (std::strcmp(target, "-") == 0) {
        State().logStderr = true;
        return true;
    }
    State().logFile = std::fopen(target, "w");
    if (!State().logFile) {
        std::fprintf(stderr, "morrowen: cannot write the log file %s: %s\n", target,
                     std::strerror(errno));
        return false;
    }
    return true;
}

bool SYS_LogGoesToStderr() { return State().logStderr; }

void SYS_SetReportName(const char *name) { State().reportName = name ? name : ""; }

void Report(std::string_view tag, std::string_view message) {
    // Messages quote file content: control bytes are shown escaped, and a long message is
    // cut before its line feed, so that it is one whole line on the terminal and in the log.
    // A message quoting a huge name is cut too: a line stays a line.
    const std::string shown = ShortText(message, 2000);
    std::string text(tag);
    if (!tag.empty()) text += " ";
    text += shown;
    text255 line(std::string_view(text).substr(0, 254));
    line.append("\n");
    SYS_DbgLog(line.str().c_str());
    if (!SYS_LogGoesToStderr())
        std::fprintf(stderr, "%s: %s\n", State().reportName.c_str(), shown.c_str());
}

void SYS_SetLogHook(SYS_LogHook hook, void *user) {
    State().hook = hook;
    State().hookUser = user;
}

void *SYS_MemGet(size_t size, const char *tag) {
    // Without this check a huge size would wrap around when the header is added and give a block
    // far too small.
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto *h = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (!h) return nullptr;
    // Counted only after malloc succeeded, so a failed request leaves the totals alone. A null tag
    // counts under the empty one.
    auto it = State().tags.try_emplace(tag ? tag : "").first;
    it->second.bytes += size;
    it->second.blocks += 1;
    h->size = size;
    h->tag = &it->first;
    // The caller's bytes start one header past the malloc address. The header's alignment keeps
    // them aligned for any ordinary type, and a size of 0 still gives a non-null pointer.
    return h + 1;
}

void SYS_MemFree(void **block) {
    if (!block || !*block) return;
    // Steps back to the header, so only pointers from SYS_MemGet may come here. The size and tag
    // are read from it, which is why the caller passes neither.
    BlockHeader *h = static_cast<BlockHeader *>(*block) - 1;
    TagCount &c = State().tags[*h->tag];
    c.bytes -= h->size;
    c.blocks -= 1;
    std::free(h);
    *block = nullptr;
}

// Adds the tag with zero counts if it is new, and returns the map key's own text, which stays put
// as other tags are added. SYS_MemReport leaves such an entry out until it holds a block.
const char *SYS_MemInternTag(const char *tag) {
    return State().tags.try_emplace(tag ? tag : "").first->first.c_str();
}

size_t SYS_MemTagBytes(const char *tag) {
    auto it = State().tags.find(tag ? tag : "");
    return it == State().tags.end() ? 0 : it->second.bytes;
}

std::vector<SYS_MemTagInfo> SYS_MemReport() {
    std::vector<SYS_MemTagInfo> out;
    for (const auto &[tag, c] : State().tags)
        if (c.blocks) out.push_back({tag, c.bytes, c.blocks});
    return out;
}

void SYS_DlRegisterBuiltin(const char *name, const SYS_BuiltinProc *procs, size_t count) {
    for (auto &b : State().builtins)
        if (b->name == name) {
            // Registering a name again replaces the entries inside the existing table, so handles
            // already open on it look up the new procs.
            b->procs.assign(procs, procs + count);
            return;
        }
    auto b = std::make_unique<BuiltinLib>();
    b->name = name;
    b->procs.assign(procs, procs + count);
    State().builtins.push_back(std::move(b));
}

SYS_DlHandle SYS_DlOpen(const char *name) {
    if (!name) return nullptr;
    auto lib = std::make_unique<Lib>();
    // Built-ins are searched first, so a registered name hides a host library of the same name.
    for (auto &b : State().builtins)
        if (b->name == name) lib->builtin = b.get();
    if (!lib->builtin) {
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL
        // keeps the library's symbols from serving others loaded afterwards.
        lib->host = dlopen(HostNameFor(name), RTLD_NOW | RTLD_LOCAL);
        if (!lib->host) return nullptr;
    }
    State().libs.push_back(std::move(lib));
    return State().libs.back().get();
}

SYS_Proc SYS_DlGetProc(SYS_DlHandle lib, const char *name) {
    if (!lib || !name) return nullptr;
    auto *l = static_cast<Lib *>(lib);
    if (l->builtin) {
        for (const auto &p : l->builtin->procs)
            if (std::strcmp(p.name, name) == 0) return p.proc;
        return nullptr;
    }
    return reinterpret_cast<SYS_Proc>(dlsym(l->host, name));
}

void SYS_DlClose(SYS_DlHandle lib) {
    if (!lib) return;
    // The handle is looked for among the open ones before it is used, so one that is not in the
    // list is ignored. Closing a built-in's handle leaves its table registered.
    auto it = std::find_if(State().libs.begin(), State().libs.end(),
                           [lib](const std::unique_ptr<Lib> &l) { return l.get() == lib; });
    if (it == State().libs.end()) return;
    if ((*it)->host) dlclose((*it)->host);
    State().libs.erase(it);
}

// The pointer belongs to the stored string; one for kind 1 must not be kept across SYS_SetHome.
const char *SYS_PathGet(int kind, const char *) {
    if (kind == 1) return State().home.c_str();
    if (kind == 2) return State().temp.c_str();
    return "";
}

void SYS_SetHome(const char *dir) { State().home = dir ? dir : ""; }
