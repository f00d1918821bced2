// Helpers of the Corlix tests: results as the page-download item leaves them, a settings file
// and a listing of a folder tree. Times and a fixed clock come from ClockTestKit.h.
#pragma once

#include "ClockTestKit.h"
#include "CommonFunctionsTestHelpers.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "SnapshotWriter.h"
#include "TaskRunResult.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace corlixtest {

using mqtest::TempDir;
using mqtest::W;

inline CParamData Param(int id, const CString& value) {
    CParamData p;
    p.m_nId = id;
    p.m_strValue = value;
    return p;
}

// The parameters of a page-download item as its results point at them.
inline CParamDataMap DownloadParams(const CString& url, const CString& pictures = u"Download from web site always",
                                    const CString& siteBase = CString()) {
    CParamDataMap params;
    int position = 1;
    for (const CParamData& p :
         {Param(PARAM_ID_NAME, u"Download web page"), Param(PARAM_ID_URL, url), Param(PARAM_ID_SITE_BASE_URL, siteBase),
          Param(PARAM_ID_CHANGE_PICTURE_TAGS, pictures),
          Param(PARAM_ID_CHANGE_STYLES, u"Download from web site always"),
          Param(PARAM_ID_REMOVE_FLASH, u"Remove from page"), Param(PARAM_ID_REMOVE_SCRIPTS, u"Remove from page"),
          Param(PARAM_ID_IGNORE_SCRIPTS, u"")}) {
        CParamData copy = p;
        copy.m_nPosition = position;
        params.emplace(position++, copy);
    }
    return params;
}

// A filled result as the page-download item makes it: `page` is the processed markup (first
// value), `original` the page as downloaded (second value).
inline std::unique_ptr<CTaskRunResultData> PageResult(int type, const CString& fileName, const CString& name,
                                                      const CString& param, const std::string& page,
                                                      const std::string& original, const CParamDataMap* params) {
    auto r = std::make_unique<CTaskRunResultData>();
    r->SetResult(type, COleVariant(W(page)), false, fileName, name, param, params, CString(), true, false);
    r->SetValue(true, COleVariant(W(original)));
    return r;
}

// Corlix's texts of the image choice.
inline CImageChoiceTexts Choices() {
    CImageChoiceTexts t;
    t.m_strDownloadLocal = u"Download to local disk";
    t.m_strDownloadAlways = u"Download from web site always";
    t.m_strRemove = u"Remove from page";
    return t;
}

inline std::string SettingsXml(const std::string& archiveRoot) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
           "<AppSettings>\n"
           "  <AppSettingsItem ver=\"1.0.7.100\">\n"
           "    <Param name=\"ResultArchivePath\" value=\"" +
           archiveRoot +
           "\" default=\"\" editable=\"yes\" />\n"
           "    <Param name=\"ProxyEnable\" value=\"no\" default=\"no\" editable=\"yes\" />\n"
           "    <Param name=\"ProxyLogin\" value=\"\" default=\"\" editable=\"yes\" />\n"
           "    <Param name=\"ProxyPassword\" value=\"\" default=\"\" editable=\"yes\" />\n"
           "  </AppSettingsItem>\n"
           "</AppSettings>\n";
}

// Every entry below `root`, as paths relative to it, folders ending with "/", sorted.
inline void ListTreeInto(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::ListDirectory(relative.empty() ? root : mq::fs::Join(root, relative), entries)) return;
    for (const auto& e : entries) {
        const std::string path = relative.empty() ? e.name : relative + "/" + e.name;
        if (e.type == mq::fs::EntryType::Directory) {
            out.push_back(path + "/");
            ListTreeInto(root, path, out);
        } else {
            out.push_back(path);
        }
    }
}

inline std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> out;
    ListTreeInto(root, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

inline bool AnyStartsWith(const std::vector<std::string>& paths, const std::string& prefix) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
        return p.rfind(prefix, 0) == 0 || p.find("/" + prefix) != std::string::npos;
    });
}

}  // namespace corlixtest
