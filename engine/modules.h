// modules.h -- binding of the Base and WM modules.
#pragma once

// Starts the Base module with the command line and registers its stop routine (exit slot 0).
void BaseBindingStartup(int argc, char **argv);
// Makes the home directory (SYS_PathGet kind 1) the current directory. On failure prints
// and logs one line naming the directory and returns false.
bool EnterHomeDirectory();
// Registers the WM unit: init slot 1 ("Window manager ...") and exit slot 1.
void WMBindingStartup();
