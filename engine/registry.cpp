// registry.cpp -- the two 32-slot tables of start and stop routines, and the log.
#include "engine/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "include/text255.h"
#include "modules/base/base.h"

namespace {

// Fixed slots whose index sets the running order: RunInitProcs goes up and RunExitProcs goes down,
// so what starts first stops last. The first Register wipes the slots and sets cleared;
// RegistryResetForTests puts cleared back to false.
struct Table {
    bool cleared = false;
    SYS_TExitListEntry slots[kRegistrySlots];
};

struct RegistryState {
    Table init;
    Table exit;
    char *cbuf = nullptr; // ToCString's block, from the Base module ("PasStr")
    uint32_t ccap = 0;
    uint8_t haltCode = 0; // set by an init routine that cannot go on
} registry;

// Register and Unregister cut alike, so a 40-character name is stored and found by its first 32.
std::string_view Cut32(std::string_view name) { return name.substr(0, 32); }

void Register(Table &t, std::string_view name, int slot, SYS_TExitProc proc) {
    if (!t.cleared) {
        for (auto &e : t.slots)
            e = SYS_TExitListEntry{};
        t.cleared = true;
    }
    // The caller must keep slot in 0 .. kRegistrySlots - 1. A second registration for the same
    // slot replaces the first.
    SYS_TExitListEntry &e = t.slots[slot];
    std::string_view n = Cut32(name);
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, n.data(), n.size());
    e.proc = proc;
    e.used = 1;
}

void Unregister(Table &t, std::string_view name) {
    std::string_view n = Cut32(name);
    for (auto &e : t.slots)
        if (n == e.name) {
            e.used = 0;
            return;
        }
}

} // namespace

void RegisterInitProc(std::string_view name, int slot, SYS_TExitProc proc) {
    Register(registry.init, name, slot, proc);
}
void RegisterExitProc(std::string_view name, int slot, SYS_TExitProc proc) {
    Register(registry.exit, name, slot, proc);
}
void UnregisterInitProc(std::string_view name) { Unregister(registry.init, name); }
void UnregisterExitProc(std::string_view name) { Unregister(registry.exit, name); }

int RunInitProcs() {
    // A halt code left from an earlier run would end this one after its first routine.
    registry.haltCode = 0;
    LogLine("[init] --- subsystems");
    for (auto &e : registry.init.slots) {
        if (!e.used) continue;
        LogLine("[init] -------------------------");
        text255 line("[init] call : ");
        line.append(e.name);
        LogLine(line.view());
        if (e.proc) e.proc();
        // Exit routines run for every used exit slot, also where the init routine was not reached,
        // so they must cope with a subsystem that never started.
        if (registry.haltCode) return RunExitProcs(registry.haltCode);
    }
    LogLine("[init] --- end");
    return 0;
}

// RunInitProcs reads 0 as "carry on", so a code of 0 becomes 1.
void HaltStartup(uint8_t code) { registry.haltCode = code ? code : 1; }

int RunExitProcs(uint8_t code) {
    LogLine("[exit] --- subsystems");
    for (int i = kRegistrySlots - 1; i >= 0; --i) {
        SYS_TExitListEntry &e = registry.exit.slots[i];
        if (!e.used) continue;
        text255 line("[exit] call : ");
        line.append(e.name);
        LogLine(line.view());
        if (e.proc) e.proc();
    }
    LogLine("[exit]");
    return code;
}

void FatalStop(std::string_view message) {
    // The log may be a file the user never looks at: say it where they will see it.
    Report("", Cut255(message));
    // This returns to its caller, which must leave its init routine itself; the halt takes effect
    // once that routine returns.
    HaltStartup(1);
}

void LogText(std::string_view message) { SYS_DbgLog(ToCString(Cut255(message))); }

void LogLine(std::string_view message) {
    // Control bytes from a file are shown escaped: none reaches the terminal, none cuts the
    // line.
    text255 line(Printable(message));
    line.append("\n");
    SYS_DbgLog(ToCString(line.view()));
}

const char *ToCString(std::string_view text) {
    if (text.size() > registry.ccap) {
        void *old = registry.cbuf;
        SYS_MemFree(&old);
        registry.cbuf = static_cast<char *>(SYS_MemGet(text.size() + 5, "PasStr"));
        if (!registry.cbuf) {
            std::fputs("morrowen: out of memory\n", stderr);
            std::abort();
        }
        // The capacity leaves out the closing NUL, which fits in the 5 extra bytes. Texts of 10, 7
        // and 12 characters allocate twice, at 10 and at 12.
        registry.ccap = static_cast<uint32_t>(text.size());
    }
    std::memmove(registry.cbuf, text.data(), text.size());
    registry.cbuf[text.size()] = '\0';
    // One block serves all calls, so the pointer holds its text only until the next ToCString,
    // LogText or LogLine.
    return registry.cbuf;
}

SYS_TExitListEntry RegistryInitSlot(int slot) { return registry.init.slots[slot]; }
SYS_TExitListEntry RegistryExitSlot(int slot) { return registry.exit.slots[slot]; }
uint32_t ToCStringCapacity() { return registry.ccap; }

void RegistryResetForTests() {
    registry.init = Table{};
    registry.exit = Table{};
}
