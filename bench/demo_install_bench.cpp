// Installing the demonstration data (the shipped "Demofiles.zip") into a vigilet list of 10,000
// vigilets, as the start wizard's Finish does: the list read once, the archive unpacked, its
// vigilets added, the list written once. Every iteration starts from the same disk: the files
// unpacked before are removed and the list put back outside the timing. Target: at most 1 s.
#include "AppGlobal.h"
#include "AppLifecycle.h"
#include "VigiletListOnDisk.h"

#include <benchmark/benchmark.h>

namespace {

using mq::bench::kVigilets;
using mq::bench::ListOnDisk;

void BM_InstallDemoData(benchmark::State& state) {
    static ListOnDisk disk;
    // The documents folder is the list's folder: the demo vigilets land beside the 10,000.
    const std::string documents = disk.root + "/";
    std::string zip, list;
    if (!mq::fs::ReadFile(MQ_DEMO_ZIP, zip) || !mq::fs::WriteFileChecked(documents + "Demofiles.zip", zip) ||
        !mq::fs::ReadFile(disk.list, list)) {
        state.SkipWithError("cannot prepare the documents folder");
        return;
    }
    CAppGlobal app;
    app.m_strDocumentsFolder = CString(documents);
    app.m_strVigiletsFolder = CString(disk.vigilets);
    app.m_strVigiletListPath = CString(disk.list);
    size_t installed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mq::fs::RemoveTree(documents + "Templates");
        mq::fs::RemoveTree(documents + "Web page snapshots");
        for (const CString& vigilet :
             CDemoInstaller::Unpack(CString(MQ_DEMO_ZIP), CString(documents + "none/")).vigilets)
            mq::fs::RemoveFile(disk.vigilets + mq::fs::BaseName(vigilet.ToUtf8()));
        mq::fs::RemoveTree(documents + "none");
        mq::fs::WriteFileChecked(disk.list, list);
        state.ResumeTiming();
        const CDemoInstaller::Result result = CDemoInstaller::Install(app);
        installed = result.vigilets.size();
        if (result.extracted == 0 || installed == 0) {
            state.SkipWithError("nothing was installed");
            break;
        }
    }
    state.counters["vigilets"] = kVigilets;
    state.counters["demo vigilets"] = static_cast<double>(installed);
}
BENCHMARK(BM_InstallDemoData)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
