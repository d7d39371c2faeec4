// SPDX-License-Identifier: MIT
// The roads through the viewer, the limits beside them, and the report.
#pragma once
#include "pictures.h"
#include <chrono>
#include <string>

namespace kvbench {

// When main() began, for the start-up cases.
extern std::chrono::steady_clock::time_point processStart;

// Before the benchmarks run: the test services in place, the viewer not loaded yet.
void prepare(const PictureSet& set, bool quick);
void registerRoads(const PictureSet& set, bool quick);
// Runs every memory case and the cold start-ups, each in a process of its own.
void measureProcesses(const PictureSet& set, bool quick);
// Prints the ratios; returns false when a road failed to run.
bool printReport(const PictureSet& set, bool quick);
void finish();

// In a child: runs one case once and reports on stdout; the exit status tells success.
int runCase(const std::string& name, const PictureSet& set);

} // namespace kvbench
