#pragma once

#include <chrono>
#include <string>

#include "windows/commands.h"

// The progress window of a long command, whatever draws it: when it shows,
// what it says and where its bar stands. Every text is UTF-8.

// A command that has run this long gets its progress window.
constexpr std::chrono::milliseconds kShowProgressAfter{500};
// How often a shown window gets its turn: often enough to follow the mouse,
// seldom enough to leave the time to the command.
constexpr std::chrono::milliseconds kProgressTurnEvery{10};
// The bar runs through both readings of a load's map file, each half of it,
// or through the output command's one reading.
constexpr int kProgressBarSteps = 1000;

// The window's title: what the job is.
std::string ProgressTitle(CommandPhase phase);
// The job over the phase and the bytes read, of how many when known, the
// counts in Czech (thousands apart by no-break spaces), the lines apart by
// "\n": "Načítání mapy…\nMěření mapy – přečteno bajtů: 1 024 z 4 096".
std::string ProgressText(const CommandProgress& progress);
// The bar's place, 0 to kProgressBarSteps; -1 for a busy bar, where the
// size of the map file is not known.
int ProgressBarValue(const CommandProgress& progress);
