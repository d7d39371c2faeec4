// SPDX-License-Identifier: MIT
// Each memory case runs in a process of its own: this binary again, told which case to run.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace kvbench {

struct ChildRun {
    bool ok = false;
    long peakKiB = 0;                          // the child's own peak resident size
    std::map<std::string, std::string> values; // "key=value" lines that it printed
};

ChildRun runSelf(const std::vector<std::string>& arguments);

// This process's peak resident size so far, in KiB.
long ownPeakKiB();

// Prints "key=value" for the parent.
void report(const std::string& key, const std::string& value);

} // namespace kvbench
