// SPDX-License-Identifier: MIT
// korvanel_bench [--quick] [Google Benchmark flags]
//   --quick        small pictures and short runs: checks that every road still runs
//   --case=NAME --dir=DIR   (internal) one memory case in a process of its own
#include "app/app_properties.h"
#include "memory.h"
#include "roads.h"
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <kv/program.h>
#include <string>
#include <vector>

namespace {

// The offscreen platform's notes on what it cannot do say nothing about the measures.
void quieter(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (message.contains(QLatin1String("This plugin does not support")) || message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    kvbench::processStart = std::chrono::steady_clock::now();
    // The viewer is measured on the offscreen platform, the same on every machine.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quieter);

    bool quick = false;
    std::string caseName, dir;
    std::vector<char*> rest { argv[0] };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strncmp(argv[i], "--case=", 7) == 0)
            caseName = argv[i] + 7;
        else if (std::strncmp(argv[i], "--dir=", 6) == 0)
            dir = argv[i] + 6;
        else
            rest.push_back(argv[i]);
    }
    bool minTimeGiven = false;
    for (char* a : rest)
        minTimeGiven = minTimeGiven || std::strncmp(a, "--benchmark_min_time", 20) == 0;
    static char quickTime[] = "--benchmark_min_time=0.01";
    if (quick && !minTimeGiven)
        rest.push_back(quickTime);
    int restCount = int(rest.size());
    rest.push_back(nullptr);

    if (!caseName.empty()) {
        kv::initToolkit(restCount, rest.data());
        korvanel::applyApplicationProperties();
        const int status = kvbench::runCase(caseName, kvbench::picturesIn(QString::fromStdString(dir), quick));
        kvbench::report("peak_kib", std::to_string(kvbench::ownPeakKiB()));
        std::fflush(stdout);
        // The toolkit's application object lives among the static objects; skip their teardown.
        std::_Exit(status);
    }

    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;
    kv::initToolkit(restCount, rest.data());
    korvanel::applyApplicationProperties();

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "korvanel_bench: no temporary folder\n");
        return 1;
    }
    std::fprintf(stderr, "korvanel_bench: making the pictures in %s\n", qPrintable(folder.path()));
    const kvbench::PictureSet set = kvbench::makePictures(folder.path(), quick);
    kvbench::prepare(set, quick);
    kvbench::registerRoads(set, quick);
    benchmark::RunSpecifiedBenchmarks();
    kvbench::measureProcesses(set, quick);
    const bool ok = kvbench::printReport(set, quick);
    kvbench::finish();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}
