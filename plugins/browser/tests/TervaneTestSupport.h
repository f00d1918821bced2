// Helpers of the Tervane tests: temporary folders, a settings file and Download web page items.
#pragma once

#include "FileSystem.h"
#include "MonitoringItem.h"
#include "TaskData.h"
#include "TaskRunResult.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

inline void PrintTo(const CString& text, std::ostream* os) { *os << '"' << text.ToUtf8() << '"'; }

namespace tervane::test {

// A temporary folder removed at the end of the test.
class TempFolder {
public:
    TempFolder() : m_path(mq::fs::MakeTempDirectory("tervane")) {}
    ~TempFolder() { mq::fs::RemoveTree(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return mq::fs::Join(m_path, name); }

private:
    std::string m_path;
};

// A settings file as the installation writes it, with the settings Tervane reads.
inline std::string WriteSettings(const TempFolder& folder, const std::string& shortTextMax = "300") {
    const std::string path = folder.File("settings.xml");
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
        "<AppSettingsItem ver=\"1.0.7.100\">\n"
        "<Param name=\"ProxyEnable\" value=\"no\" default=\"no\" editable=\"yes\" />\n"
        "<Param name=\"ProxyLogin\" value=\"\" default=\"\" editable=\"yes\" />\n"
        "<Param name=\"ProxyPassword\" value=\"\" default=\"\" editable=\"yes\" />\n"
        "<Param name=\"ResultArchiveShortTextMax\" value=\"" +
        shortTextMax +
        "\" default=\"300\" editable=\"yes\" />\n"
        "<Param name=\"TempPath\" value=\"" +
        folder.Path() +
        "/\" default=\"\" editable=\"yes\" />\n"
        "</AppSettingsItem>\n</AppSettings>\n";
    EXPECT_TRUE(mq::fs::WriteFileAtomic(path, text));
    return path;
}

// A Download web page item with the given parameter values (id, value).
inline CTaskData MakeDownloadItem(int id, std::initializer_list<std::pair<int, CString>> values, int type = 2) {
    CTaskData item;
    item.m_nId = id;
    item.m_nType = type;
    int position = 1;
    for (const auto& [paramId, value] : values) {
        CParamData param;
        param.m_nId = paramId;
        param.m_nType = PARAM_TYPE_STRING;
        param.m_strValue = value;
        item.AddParam(param, position++);
    }
    return item;
}

// One monitored element with the given unique ids as its sub-items.
struct Element {
    CString name;
    std::vector<CString> uniqueIds;
};

// The MonitoringItems document of the elements.
inline CString MonitoringXml(const std::vector<Element>& elements) {
    CMonitoringItemList items;
    int32_t counter = 0;
    for (const Element& element : elements) {
        CMonitoringItem item;
        item.InitNew(counter);
        item.m_strName = element.name;
        item.m_strType = CMonitoringItem::TypeToText(MT_BY_UNIQUE_ID);
        for (const CString& id : element.uniqueIds) {
            CMonitoringSubItem sub;
            sub.Set(id, u"", u"", u"", u"div");
            item.m_SubItems.push_back(sub);
        }
        items.push_back(item);
    }
    return WriteMonitoringItems(items);
}

inline std::vector<CTaskRunResultData*> Results(const CTaskData& item) {
    return item.m_pResults ? *item.m_pResults : std::vector<CTaskRunResultData*>();
}

}  // namespace tervane::test
