// base.h -- the Base module: log, tagged memory, library lookup and home directory.
//
// Our own stand-in for the engine's outside Base module. Everything in the engine
// that touches the operating system for these services goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// A library handle; nullptr when a library cannot be opened.
using SYS_DlHandle = void *;
// Generic entry-point type; callers cast to the real signature.
using SYS_Proc = void (*)();

// One entry of a built-in library table.
struct SYS_BuiltinProc {
    const char *name;
    SYS_Proc proc;
};

// Starts the module with the command line; out (if not null) receives nullptr.
int SYS_BaseInit(SYS_DlHandle self, int argc, char **argv, void **out);
// Finalises the module: closes the log file. Logging afterwards still reaches stderr/hook.
void SYS_BaseDone();

// Writes text (a whole line or a piece of one) to the log targets, in order.
void SYS_DbgLog(const char *text);
// Writes a fixed message; the text is never interpreted as a format.
void SYS_DbgPrintf(const char *text);

// Where the log goes: a file path, "-" for standard error, or "" for nowhere.
// Returns false (and logs to stderr) when the file cannot be opened.
bool SYS_SetLogTarget(const char *target);
// True when log lines already reach standard error ("--log -").
bool SYS_LogGoesToStderr();
// The program name that begins the lines Report writes on standard error ("morrowen"
// unless a tool sets its own).
void SYS_SetReportName(const char *name);
// One clear line for the person running the program: "tag message" (message alone for an
// empty tag) as one log line of at most 255 characters, and "NAME: message" on standard
// error unless the log already goes there.
void Report(std::string_view tag, std::string_view message);
// Test hook: every logged piece is also handed to hook (nullptr removes it).
using SYS_LogHook = void (*)(const char *text, void *user);
void SYS_SetLogHook(SYS_LogHook hook, void *user);

// Tagged allocation: a writable block of size bytes, counted under tag.
// Returns nullptr only when the system is out of memory.
void *SYS_MemGet(size_t size, const char *tag);
// Releases the block held by *block (may be null) and sets *block to nullptr.
void SYS_MemFree(void **block);

struct SYS_MemTagInfo {
    std::string tag;
    size_t bytes;  // bytes currently held under the tag
    size_t blocks; // blocks currently held under the tag
};
// Bytes currently held under a tag (0 for an unknown tag).
size_t SYS_MemTagBytes(const char *tag);
// Every tag that currently holds memory, sorted by tag.
std::vector<SYS_MemTagInfo> SYS_MemReport();

// Makes a built-in table reachable through SYS_DlOpen under name ("TL", "WM").
void SYS_DlRegisterBuiltin(const char *name, const SYS_BuiltinProc *procs, size_t count);
// Opens a library by name: built-in tables first, then the host library that the
// name maps to ("OpenGL32.dll" -> libGL.so.1, "glu32.dll" -> libGLU.so.1), else dlopen.
SYS_DlHandle SYS_DlOpen(const char *name);
// The entry point called name, or nullptr.
SYS_Proc SYS_DlGetProc(SYS_DlHandle lib, const char *name);
// Closes a handle from SYS_DlOpen; nullptr is ignored.
void SYS_DlClose(SYS_DlHandle lib);

// Kind 1: the home directory (where "data" and "textures" live, initially "./").
// Kind 2: the temporary directory (initially "/tmp"). Other kinds give "".
// The text argument is unused and kept for the interface's shape.
const char *SYS_PathGet(int kind, const char *text);
// Sets the home directory returned by SYS_PathGet(1, "").
void SYS_SetHome(const char *dir);

// A stable copy of a tag text, for holders that outlive the text they were given.
const char *SYS_MemInternTag(const char *tag);

// Allocator that takes its blocks from the tagged allocator, so that containers owned by
// loaded records are counted under their tag ("Interface layers", "<scene> vertex vectors").
template <class T> struct SysAllocator {
    using value_type = T;
    const char *tag;
    explicit SysAllocator(const char *t = "untagged") : tag(SYS_MemInternTag(t)) {}
    template <class U> SysAllocator(const SysAllocator<U> &o) : tag(o.tag) {}
    T *allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void *p = SYS_MemGet(n * sizeof(T), tag);
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) {
        void *v = p;
        SYS_MemFree(&v);
    }
    // Any block can be released through any of these, whatever its tag.
    template <class U> bool operator==(const SysAllocator<U> &) const { return true; }
};
template <class T> using TaggedVector = std::vector<T, SysAllocator<T>>;
