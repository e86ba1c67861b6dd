// registry.h -- named start and stop routines in fixed slots, the log, and C-text conversion.
#pragma once

#include <cstdint>
#include <string_view>

using SYS_TExitProc = void (*)();

// One slot of the init or exit table.
struct SYS_TExitListEntry {
    int32_t used = 0;
    char name[33] = {}; // at most 32 characters, zero-terminated here for convenience
    SYS_TExitProc proc = nullptr;
};

constexpr int kRegistrySlots = 32;

// Store a routine under a name (cut to 32 characters) in slot 0..31; a used slot is overwritten.
void RegisterInitProc(std::string_view name, int slot, SYS_TExitProc proc);
void RegisterExitProc(std::string_view name, int slot, SYS_TExitProc proc);
// Clear `used` in the first slot whose stored name equals name (cut to 32 characters).
void UnregisterInitProc(std::string_view name);
void UnregisterExitProc(std::string_view name);

// Runs every used init slot from 0 to 31 with its log lines and returns 0. When a routine
// halts the start-up, no later one runs: the exit table runs instead and its code comes back,
// for the program to end with.
[[nodiscard]] int RunInitProcs();
// For init routines that cannot go on: the start-up halts with code (0 counts as 1) once the
// routine returns, which it should do at once.
void HaltStartup(uint8_t code);
// Runs every used exit slot from 31 down to 0, logs "[exit]" and returns code.
int RunExitProcs(uint8_t code);
// For init routines: reports message and halts the start-up with code 1 (a fatal stop is a
// failure, never reported as success). Return right after it.
void FatalStop(std::string_view message);

// One log line: the message cut to 255 characters plus a line feed (dropped when the
// message already fills all 255).
void LogLine(std::string_view message);
// A piece of a line, cut to 255 characters, without a line feed.
void LogText(std::string_view message);
// Zero-terminated copy of text in one shared growing buffer; valid until the next call.
const char *ToCString(std::string_view text);

// For tests: a copy of one slot of either table (slot must be 0..31).
SYS_TExitListEntry RegistryInitSlot(int slot);
SYS_TExitListEntry RegistryExitSlot(int slot);
// For tests: capacity of the ToCString buffer, and the address of its block.
uint32_t ToCStringCapacity();
// For tests: forget every registration (as at process start).
void RegistryResetForTests();
