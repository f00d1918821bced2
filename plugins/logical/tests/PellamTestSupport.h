// Shared by the analysis plug-in's tests and its benchmark: pages turned into tag maps by the
// real page processor, and a small snapshot archive (result file and ".ql_tags" file per run,
// made by the archive writer) filed into a result store.
#pragma once

#include "CommonFunctions.h"
#include "FileSystem.h"
#include "ResultStore.h"
#include "SnapshotWriter.h"
#include "TaskRunResultInfo.h"
#include "WebPageProcessor.h"

#include <ostream>
#include <stdexcept>
#include <string>

// Readable texts in test messages.
inline void PrintTo(const CString& text, std::ostream* os) { *os << '"' << text.ToUtf8() << '"'; }
inline void PrintTo(const CStringPair& pair, std::ostream* os) {
    *os << "(\"" << pair.m_strFirst.ToUtf8() << "\", \"" << pair.m_strSecond.ToUtf8() << "\")";
}

namespace pellam_test {

// The tag map of a page, as a page download fills it.
inline CElementTextMap ProcessPage(std::string page) {
    CWebPageProcessor processor;
    processor.m_nMinTextLength = 40;
    processor.SetBaseUrl(CString(u"http://example.org/news/"));
    std::string out;
    CElementTextMap tags;
    CString head;
    if (!processor.Process(page, out, 0x16EF, &tags, &head))
        throw std::runtime_error("page not processed: " + processor.m_strLastErrorText.ToUtf8());
    return tags;
}

// The ".ql_tags" document of a result, as the archive writer makes it.
inline std::string TagsDocument(const CString& fileName, const CElementTextMap& tags) {
    CTaskRunResultData result;
    result.m_strFileName = fileName;
    result.m_Tags = tags;
    return CSnapshotWriter::BuildTagsXml(result);
}

inline SYSTEMTIME Date(int year, int month, int day, int hour = 12) {
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    return t;
}

// A temporary archive folder and the store its runs are filed into.
class CSnapshotArchive {
public:
    CSnapshotArchive() : m_root(mq::fs::MakeTempDirectory("pellam")) {
        if (m_root.empty()) throw std::runtime_error("no temporary folder");
    }
    ~CSnapshotArchive() { mq::fs::RemoveTree(m_root); }
    CSnapshotArchive(const CSnapshotArchive&) = delete;
    CSnapshotArchive& operator=(const CSnapshotArchive&) = delete;

    // Writes a run of the vigilet `gtid` holding one result (its file and, unless `writeTags` is
    // false, its tags file) and files it into the store. The result's full path.
    CString AddSnapshot(const CString& gtid, const CString& fileName, const CElementTextMap& tags,
                        const SYSTEMTIME& date, bool writeTags = true) {
        const std::string folder = m_root + "/run" + std::to_string(++m_runs);
        if (!mq::fs::MakeDirectories(folder)) throw std::runtime_error("no run folder");
        const CString runFolder = CString(folder + "/");
        const CString fullPath = runFolder + fileName;
        if (!mq::fs::WriteFileChecked(fullPath.ToUtf8(), "<html></html>")) throw std::runtime_error("no result file");
        if (writeTags && !mq::fs::WriteFileChecked(MakeResultSideFilePath(fullPath, kTagsFileExtension).ToUtf8(),
                                                   TagsDocument(fileName, tags)))
            throw std::runtime_error("no tags file");

        CTaskRunResult run;
        run.m_Info.m_strFolder = runFolder;
        run.m_Info.m_strGtid = gtid;
        run.m_Info.m_strName = CString(u"News");
        run.m_Info.m_Date = date;
        CTaskRunResultData stored;
        stored.m_nType = RESULT_TYPE_HTML;
        stored.m_strFileName = fileName;
        stored.m_strFullPath = fullPath;
        stored.m_strGtid = gtid;
        run.m_Results.push_back(stored);
        if (m_store.AddRun(run, Date(2024, 6, 1)) < 0) throw std::runtime_error("run not filed");
        return fullPath;
    }

    CResultArchivePreviewVariants& Store() { return m_store; }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    int m_runs = 0;
    CResultArchivePreviewVariants m_store;
};

// A current page result of the vigilet `gtid`, as a download leaves it, with the default colours.
inline CTaskRunResultData PageResult(const CString& gtid, const CString& fileName, const std::string& page) {
    CTaskRunResultData result;
    result.SetResult(RESULT_TYPE_HTML, COleVariant(CString(u"<html></html>")), false, fileName, CString(u"News"),
                     CString(u"http://example.org/news/"), nullptr, CString(), true, false);
    result.m_strGtid = gtid;
    result.m_Tags = ProcessPage(page);
    result.m_crNewChanges = 10289068;
    result.m_crRemovedChanges = 8487421;
    return result;
}

}  // namespace pellam_test
