// A stored snapshot read back from the archive: its header (CTaskRunResultInfo) and its results
// (CTaskRunResult), with the reader of a snapshot folder's ".ql_info" description.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "DateTime.h"
#include "TaskRunResult.h"

#include <vector>

// Extensions of the files kept beside a stored result.
inline constexpr const char16_t* kChangesFileExtension = u"ql_changes";
inline constexpr const char16_t* kTagsFileExtension = u"ql_tags";
inline constexpr const char16_t* kInfoFileExtension = u"ql_info";

// The path of a file kept beside a result: the extension of the file-name part of
// `resultPath` is replaced by `extension` (given without its dot); a name without an
// extension (no ".", or only a leading one) gets it appended. Empty for an empty file name.
// "a/index.php.html" -> "a/index.php.ql_tags"; "a/page" -> "a/page.ql_tags".
CString MakeResultSideFilePath(const CString& resultPath, const CString& extension);

class CTaskRunResultInfo : public CCommonFunctions {
public:
    CTaskRunResultInfo();
    CTaskRunResultInfo(const CTaskRunResultInfo&) = default;
    CTaskRunResultInfo& operator=(const CTaskRunResultInfo&) = default;
    CTaskRunResultInfo(CTaskRunResultInfo&&) = default;
    CTaskRunResultInfo& operator=(CTaskRunResultInfo&&) = default;
    virtual ~CTaskRunResultInfo() = default;

    // Reads the ".ql_info" description of the snapshot in `folder` into the header and appends
    // one record per result to `results`. False when the folder holds no description or it
    // cannot be read or is not XML. Entries whose file name is empty or not a plain file name
    // are left out.
    bool LoadInfoFile(const CString& folder, std::vector<CTaskRunResultData>& results);

    CString m_strFolder;  // set by the archive loader after a successful read
    CString m_strGtid;
    CString m_strName;
    CString m_strSuccess;  // "yes" / "no"
    CString m_strShown;    // "yes" / "no"
    CString m_strDate;     // m_Date formatted with m_strDateFormat; empty for no valid date
    SYSTEMTIME m_Date;     // all zero when missing or unparsable
    bool m_bSuccess = false;
    bool m_bShown = false;
    CString m_strDateFormat;  // "%m/%d/%Y %H:%M:%S"
};

class CTaskRunResult : public CCommonFunctions {
public:
    CTaskRunResult() = default;
    CTaskRunResult(const CTaskRunResult&) = default;
    CTaskRunResult& operator=(const CTaskRunResult&) = default;
    CTaskRunResult(CTaskRunResult&&) = default;
    CTaskRunResult& operator=(CTaskRunResult&&) = default;
    virtual ~CTaskRunResult() = default;

    CTaskRunResultInfo m_Info;
    std::vector<CTaskRunResultData> m_Results;  // in file order
    bool m_bDeleted = false;                    // removed from the archive by the user
};
