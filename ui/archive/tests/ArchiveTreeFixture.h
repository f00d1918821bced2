// Stores for the archive tree's tests: runs with their files in a temporary archive, filed with
// an injected "now".
#pragma once

#include "CommonFunctionsTestHelpers.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "ResultStore.h"

#include <string>
#include <vector>

namespace archivetree {

struct FixtureResult {
    std::string file;
    std::string param;
    bool write = true;  // false: the file is missing on disk
    int type = 2;
};

inline SYSTEMTIME Day(int year, int month, int day, int hour = 10) {
    return mq::civil::MakeSystemTime(year, month, day, hour, 0, 0);
}

inline CString DateText(const SYSTEMTIME& d) {
    return CString::Formatted(u"%.2i/%.2i/%.4i %.2i:%.2i:%.2i", int(d.wMonth), int(d.wDay), int(d.wYear), int(d.wHour),
                              int(d.wMinute), int(d.wSecond));
}

// Writes archive/<vigilet>/<run>/ with its result files and adds the run to the store.
inline int32_t AddRun(CResultArchivePreviewVariants& store, const std::string& archive, const std::string& vigilet,
                      const std::string& runFolder, const std::string& name, const std::string& gtid,
                      const SYSTEMTIME& date, const std::vector<FixtureResult>& results, const SYSTEMTIME& now) {
    const std::string folder = archive + "/" + vigilet + "/" + runFolder;
    mq::fs::MakeDirectories(folder);
    mqtest::WriteText(folder + "/" + name + ".ql_info", "<TaskResult/>");
    CTaskRunResult run;
    run.m_Info.m_strName = mqtest::W(name);
    run.m_Info.m_strGtid = mqtest::W(gtid);
    run.m_Info.m_Date = date;
    run.m_Info.m_strDate = DateText(date);
    run.m_Info.m_strFolder = mqtest::W(folder + "/");
    for (const FixtureResult& r : results) {
        CTaskRunResultData data;
        data.m_nType = r.type;
        data.m_strFileName = mqtest::W(r.file);
        data.m_strFullPath = mqtest::W(folder + "/" + r.file);
        data.m_strName = mqtest::W(r.file);
        data.m_strParam = mqtest::W(r.param);
        data.m_strShortText = mqtest::W("short " + r.file);
        data.m_strGtid = run.m_Info.m_strGtid;
        if (r.write) mqtest::WriteText(folder + "/" + r.file, "<p>" + r.file + "</p>");
        run.m_Results.push_back(data);
    }
    return store.AddRun(std::move(run), now);
}

}  // namespace archivetree
