// SPDX-License-Identifier: MIT
#include "memory.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kvbench {

long ownPeakKiB()
{
    // VmHWM belongs to the process's own address space, made at exec: unlike ru_maxrss it does
    // not start from the size of the parent that spawned it.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const std::string& key, const std::string& value)
{
    std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

ChildRun runSelf(const std::vector<std::string>& arguments)
{
    ChildRun result;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return result;
    exe[n] = '\0';
    char outName[] = "/tmp/korvanel-bench-XXXXXX";
    const int out = mkstemp(outName);
    if (out < 0)
        return result;

    std::vector<std::string> all { exe };
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    if (spawned == 0) {
        // wait4 gives this child's own usage; RUSAGE_CHILDREN would give the largest so far.
        int status = 0;
        rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid) {
            result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            result.peakKiB = usage.ru_maxrss; // replaced by the child's own word below
        }
    }
    std::ifstream text(outName);
    for (std::string line; std::getline(text, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            result.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    unlink(outName);
    if (result.values.count("peak_kib"))
        result.peakKiB = std::stol(result.values.at("peak_kib"));
    return result;
}

} // namespace kvbench
