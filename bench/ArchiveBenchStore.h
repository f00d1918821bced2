// A result store of 10,000 runs of 3 results each for the archive tree's benchmarks: 200
// vigilets of 50 runs, dated over two years before a fixed "now", 600 web addresses; every
// result's page exists on disk in a temporary archive that is removed at exit.
#pragma once

#include "DateTime.h"
#include "FileSystem.h"
#include "ResultStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mq::bench {

constexpr int kArchiveRuns = 10000;
constexpr int kRunsPerVigilet = 50;
constexpr int kResultsPerRun = 3;

inline SYSTEMTIME ArchiveBenchNow() { return mq::civil::MakeSystemTime(2011, 1, 6, 12, 0, 0); }

inline CString DateText(const SYSTEMTIME& d) {
    return CString::Formatted(u"%.2i/%.2i/%.4i %.2i:%.2i:%.2i", int(d.wMonth), int(d.wDay), int(d.wYear), int(d.wHour),
                              int(d.wMinute), int(d.wSecond));
}

// The archive folder of the store below.
inline const std::string& ArchiveBenchFolder() {
    static const std::string folder = [] {
        std::string path = mq::fs::MakeTempDirectory("mq-tree-bench");
        std::atexit([] { mq::fs::RemoveTree(ArchiveBenchFolder()); });
        return path;
    }();
    return folder;
}

// Run `index` as the archive loader would file it; its folder and pages are written.
inline CTaskRunResult MakeBenchRun(int index) {
    const int vigilet = index / kRunsPerVigilet;
    const std::string folder =
        ArchiveBenchFolder() + "/Vigilet " + std::to_string(vigilet) + "/run " + std::to_string(index);
    mq::fs::MakeDirectories(folder);
    CTaskRunResult run;
    run.m_Info.m_strName = CString("Vigilet " + std::to_string(vigilet));
    run.m_Info.m_strGtid = CString("{00000000-0000-0000-0000-" + std::to_string(100000000000 + vigilet) + "}");
    const int daysBack = (index * 7919) % 730;
    int year = 0, month = 0, day = 0;
    mq::civil::CivilFromDays(mq::civil::DaysFromCivil(2011, 1, 6) - daysBack, year, month, day);
    run.m_Info.m_Date = mq::civil::MakeSystemTime(year, month, day, index % 24, index % 60, 0);
    run.m_Info.m_strDate = DateText(run.m_Info.m_Date);
    run.m_Info.m_strFolder = CString(folder + "/");
    for (int i = 0; i < kResultsPerRun; ++i) {
        CTaskRunResultData result;
        result.m_nType = i == 2 ? 4 : 2;
        result.m_strFileName = CString("page" + std::to_string(i) + ".html");
        result.m_strFullPath = CString(folder + "/page" + std::to_string(i) + ".html");
        result.m_strName = CString("Page " + std::to_string(i));
        result.m_strParam = CString("http://www.example.org/" + std::to_string((index * 3 + i) % 600));
        result.m_strShortText = u"A short text of a few words as the page processor leaves it";
        result.m_strGtid = run.m_Info.m_strGtid;
        const int fd = ::open(result.m_strFullPath.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "cannot write %s\n", result.m_strFullPath.ToUtf8().c_str());
            std::exit(1);
        }
        ::close(fd);
        run.m_Results.push_back(std::move(result));
    }
    return run;
}

inline void FillBenchStore(CResultArchivePreviewVariants& store, int runs = kArchiveRuns) {
    for (int i = 0; i < runs; ++i) store.AddRun(MakeBenchRun(i), ArchiveBenchNow());
}

}  // namespace mq::bench
