// gl_stub.cpp -- recording stubs for the engine's GL slots.
#include "tests/support/gl_stub.h"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace {

// Replaces the engine's GL function pointers with generated functions that append their name and
// numeric arguments to this one list. The engine's own name lists are expanded several times over,
// to number the slots, name them, save them, fill them and restore them, so a slot added to those
// lists is covered everywhere. The list is shared by all tables and has no locking, so GL calls
// must come from one thread at a time.
std::vector<GLCall> calls;

// clang-format off
enum SlotIndex {
#define MORROWEN_STUB_INDEX(name) k_##name,
#define MORROWEN_STUB_EXT_INDEX(name, ext) k_##name,
    MORROWEN_GL_CORE(MORROWEN_STUB_INDEX)
    MORROWEN_GLU(MORROWEN_STUB_INDEX)
    MORROWEN_GL_EXT(MORROWEN_STUB_EXT_INDEX)
#undef MORROWEN_STUB_INDEX
#undef MORROWEN_STUB_EXT_INDEX
};

// Must expand the same lists in the same order as SlotIndex, since k_ values index this array.
const char *const kSlotNames[] = {
#define MORROWEN_STUB_NAME(name) #name,
#define MORROWEN_STUB_EXT_NAME(name, ext) #name,
    MORROWEN_GL_CORE(MORROWEN_STUB_NAME)
    MORROWEN_GLU(MORROWEN_STUB_NAME)
    MORROWEN_GL_EXT(MORROWEN_STUB_EXT_NAME)
#undef MORROWEN_STUB_NAME
#undef MORROWEN_STUB_EXT_NAME
};
// clang-format on

template <typename T> void AddArg(std::vector<double> &out, T v) {
    if constexpr (std::is_arithmetic_v<T>) out.push_back(static_cast<double>(v));
}

template <int I, typename F> struct Stub;
template <int I, typename R, typename... A> struct Stub<I, R (*)(A...)> {
    static R Call(A... a) {
        GLCall c{kSlotNames[I], {}};
        (AddArg(c.args, a), ...);
        calls.push_back(std::move(c));
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// Written by hand because this slot is filled apart from the macro lists.
int StubSwapInterval(int interval) {
    calls.push_back({"wglSwapIntervalEXT", {static_cast<double>(interval)}});
    return 0;
}

} // namespace

struct GLStubTable::Saved {
#define MORROWEN_STUB_SAVED(name) decltype(q##name) name = nullptr;
#define MORROWEN_STUB_EXT_SAVED(name, ext) decltype(q##name) name = nullptr;
    MORROWEN_GL_CORE(MORROWEN_STUB_SAVED)
    MORROWEN_GLU(MORROWEN_STUB_SAVED)
    MORROWEN_GL_EXT(MORROWEN_STUB_EXT_SAVED)
#undef MORROWEN_STUB_SAVED
#undef MORROWEN_STUB_EXT_SAVED
    SwapIntervalProc swapInterval = nullptr;
};

GLStubTable::GLStubTable() : saved_(std::make_unique<Saved>()) {
    Saved &saved = *saved_;
// Saves before overwriting; the other way round the destructor would restore the stub itself.
#define MORROWEN_STUB_FILL(name)                                                                   \
    saved.name = q##name;                                                                          \
    q##name = &Stub<k_##name, decltype(q##name)>::Call;
#define MORROWEN_STUB_EXT_FILL(name, ext) MORROWEN_STUB_FILL(name)
    MORROWEN_GL_CORE(MORROWEN_STUB_FILL)
    MORROWEN_GLU(MORROWEN_STUB_FILL)
    MORROWEN_GL_EXT(MORROWEN_STUB_EXT_FILL)
#undef MORROWEN_STUB_FILL
#undef MORROWEN_STUB_EXT_FILL
    saved.swapInterval = qwglSwapIntervalEXT;
    qwglSwapIntervalEXT = StubSwapInterval;
    // The record is shared, so creating an inner table also drops what the outer one has recorded.
    calls.clear();
}

// Nested tables must end in reverse order of creation, or a slot is left pointing at what the
// wrong table saved.
GLStubTable::~GLStubTable() {
    const Saved &saved = *saved_;
#define MORROWEN_STUB_RESTORE(name) q##name = saved.name;
#define MORROWEN_STUB_EXT_RESTORE(name, ext) q##name = saved.name;
    MORROWEN_GL_CORE(MORROWEN_STUB_RESTORE)
    MORROWEN_GLU(MORROWEN_STUB_RESTORE)
    MORROWEN_GL_EXT(MORROWEN_STUB_EXT_RESTORE)
#undef MORROWEN_STUB_RESTORE
#undef MORROWEN_STUB_EXT_RESTORE
    qwglSwapIntervalEXT = saved.swapInterval;
    calls.clear();
}

// Refers to the live list: later GL calls and Clear change what the caller sees.
const std::vector<GLCall> &GLStubTable::Calls() const { return calls; }

std::string GLStubTable::Trace() const {
    std::string out;
    for (const GLCall &c : calls) {
        out += c.name + "(";
        for (size_t i = 0; i < c.args.size(); ++i) {
            char buf[32];
            // %g keeps six significant digits, so 1234567 prints as 1.23457e+06; compare Calls()
            // for exact values.
            std::snprintf(buf, sizeof buf, "%s%g", i ? ", " : "", c.args[i]);
            out += buf;
        }
        out += ")\n";
    }
    return out;
}

void GLStubTable::Clear() { calls.clear(); }
