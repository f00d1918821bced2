// A vigilet list of 10,000 entries on disk for the benchmarks: the list file and one vigilet file
// per entry (a Global parameters item, a page download, a keyword group with a snapshot child and
// an Error group), in a temporary folder that goes with the object.
#pragma once

#include "TaskBase.h"

#include "FileSystem.h"

#include <cstdio>
#include <string>
#include <utility>

namespace mq::bench {

// The list gets one entry and one vigilet file for each of these.
inline constexpr int kVigilets = 10000;

// Every parameter gets the same description and the group "Main"; only the id, type, name and
// value vary.
inline CParamData Param(int id, int type, const char16_t* name, const char16_t* value) {
    CParamData param;
    param.m_nId = id;
    param.m_nType = type;
    param.m_strName = name;
    param.m_strDescription = u"A parameter of the item, as the plug-in describes it.";
    param.m_strGroupName = u"Main";
    param.m_strValue = value;
    return param;
}

// One vigilet in nested shape, the Global parameters item named after `index`.
inline CTaskDataMap MakeVigilet(int index, const std::string& path) {
    // The model takes this lock by reference, so both live only for this call; the items are
    // copied out of the model below.
    std::mutex modelLock;
    CTaskBase model(modelLock);
    model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    // The repeat setting cycles through the five values by index: vigilet 7 gets repeats[2],
    // "Every Monday".
    const char16_t* repeats[] = {u"Every day", u"Each hour", u"Every Monday", u"Every month", u"Once only"};
    model.CreateGlobalParametersItem(1, CString::Formatted(u"Vigilet %i", index), u"Watches a page for news.",
                                     u"Author", u"05/01/2024 08:00:00", u"It's not used", u"Normal", repeats[index % 5],
                                     CString(path), u"Stop vigilet execution", u"Don't save messages");
    model.AddTaskItem(TASK_TYPE_DOWNLOAD_WEB_PAGE);
    CParamDataMap download;
    download[1] = Param(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Name", u"Download web page 001");
    download[2] = Param(PARAM_ID_URL, PARAM_TYPE_WEBURL, u"Web page (Url)", u"https://example.org/news/index.html");
    download[3] = Param(PARAM_ID_REMOVE_SCRIPTS, PARAM_TYPE_REMOVECOMBO, u"Remove scripts", u"Yes");
    download[4] = Param(PARAM_ID_CHANGE_STYLES, PARAM_TYPE_DOWNLREMOVECOMBO, u"Change styles", u"Download");
    model.SetTaskItemParameters(2, download, u"Download web page 001", u"");
    model.AddTaskItem(TASK_TYPE_KEYWORDS_ANALYSIS_GROUP);
    CParamDataMap keywords;
    keywords[1] = Param(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Hidden name", u"Keywords analysis group");
    keywords[2] = Param(PARAM_ID_KEYWORDS, PARAM_TYPE_MULTILINESTRING, u"Keywords", u"release\nsecurity\nupdate");
    // The keyword group's Task Id names item 2, the page download; the snapshot's Task Id below
    // names items 2 and 3.
    keywords[3] = Param(PARAM_ID_TASK_ID, PARAM_TYPE_TASKID, u"Task Id", u"2");
    model.SetTaskItemParameters(3, keywords, u"", u"");
    // The snapshot is added under id 5 and the Error group under id 4, both ids given explicitly;
    // item 3 takes the snapshot as its child below.
    model.AddTaskItem(TASK_TYPE_SAVE_SNAPSHOT, 5);
    CParamDataMap snapshot;
    snapshot[1] = Param(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Hidden name", u"Create Web page snapshot");
    snapshot[2] = Param(PARAM_ID_TASK_ID, PARAM_TYPE_TASKID, u"Task Id", u"2, 3");
    model.SetTaskItemParameters(5, snapshot, u"", u"");
    model.AddTaskItem(TASK_TYPE_ERROR_GROUP, 4);
    model.CreateGroupItem(4, u"Error group", u"", true);

    CTaskDataMap nested;
    // Copies items 1 to 4 from the flat model into the nested map. Item 5 goes in only as a child
    // of item 3, not at the top level. Each FindTaskItem result is dereferenced unchecked, so
    // these ids must exist in the model.
    for (int id : {1, 2, 3, 4}) {
        CTaskData item = *model.FindTaskItem(id);
        if (id == 3) item.m_Children.Insert(5, *model.FindTaskItem(5));
        nested.Insert(id, item);
    }
    return nested;
}

struct ListOnDisk {
    std::string root;  // the temporary folder this object made and removes, or empty
    std::string vigilets;
    std::string list;

    // Makes its own temporary folder and reaches the public constructor through the private one
    // below.
    ListOnDisk() : ListOnDisk(mq::fs::MakeTempDirectory("mq-bench-list")) {}
    // The vigilets in `vigiletsFolder` (ending in '/') and their list at `listPath`; the caller
    // owns both.
    ListOnDisk(std::string vigiletsFolder, std::string listPath)
        : vigilets(std::move(vigiletsFolder)), list(std::move(listPath)) {
        Write();
    }
    // Removes only a folder this object made; with paths from the caller, root stays empty and
    // nothing is removed.
    ~ListOnDisk() {
        if (!root.empty()) mq::fs::RemoveTree(root);
    }

private:
    // Takes a single string, so the default constructor's call picks this one rather than the
    // two-string one. root is set only after the delegated constructor has written everything, and
    // the destructor still removes it.
    explicit ListOnDisk(const std::string& temporary)
        : ListOnDisk(temporary + "/Vigilets/", temporary + "/vigilet_list.xml") {
        root = temporary;
    }

    void Write() {
        CTaskBase::RegisterOptionTexts();
        // Each file name is appended to this path with no separator, so the path must end in '/'.
        mq::fs::MakeDirectories(vigilets);
        std::string tasks;
        for (int i = 0; i < kVigilets; ++i) {
            char name[64];
            // Five-digit padding keeps the names in index order when they are sorted as text:
            // index 42 gives "Vigilet 00042.ql_vigilet".
            std::snprintf(name, sizeof name, "Vigilet %05d.ql_vigilet", i);
            const std::string path = vigilets + name;
            mq::fs::WriteFileChecked(path, CTaskBase::VigiletFileText(MakeVigilet(i, path)));
            // Every third entry (i = 0, 3, 6, ...) has an empty last run, and the result counts
            // cycle from 0 to 16.
            tasks += "  <Task path=\"" + path + "\" status=\"None\" nextrun=\"05/02/2024\" lastrun=\"" +
                     (i % 3 ? "05/01/2024 10:00:00" : "") + "\" lastrun_status=\"Success\" result_count=\"" +
                     std::to_string(i % 17) + "\" />\n";
        }
        // The list file is written last, after all 10,000 vigilet files it names.
        mq::fs::WriteFileChecked(list, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskList>\n" +
                                           tasks + "</TaskList>\n");
    }
};

}  // namespace mq::bench
