// signals.h -- SIGINT, SIGTERM and SIGHUP: the first stops the show after the frame being
// drawn, a second one ends the program at once.
#pragma once

// Installs the handlers. Called first thing in main, before SDL starts: SDL then leaves
// them in place instead of turning the signals into quit events.
void InstallStopSignals();
// True once SIGINT, SIGTERM or SIGHUP has arrived. Every frame loop checks it after each frame
// and then ends the way it ends on Escape: the window closed, the desktop mode restored,
// what was written finished.
bool StopRequested();
// The signal that asked for the stop ("SIGINT", "SIGTERM" or "SIGHUP"); "" when none did.
const char *StopSignalName();
// Exit code of a run ended by a stop request: 128 + the signal, as a shell reports a
// program the signal ended (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
int StopExitCode();
