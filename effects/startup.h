// startup.h -- the engine units' start-up, in component order.
#pragma once

// Each unit registers its start and stop routines and sets its defaults: the built-in
// libraries first, so that the bindings can find them by name, then the engine
// components. Called first thing in a program that plays or shows the engine's data.
void StartupUnits(int argc, char **argv);
