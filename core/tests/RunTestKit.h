// In-process plug-ins, vigilets and a repaint sink for the run and scheduler tests. Every
// plug-in call and every repaint goes into one event log, so tests check the order of events
// across threads rather than times.
#pragma once

#include "TaskBase.h"
#include "TaskListEntry.h"
#include "TaskRunResult.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Waits, polling, until the condition holds; false when it still does not after a generous bound.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// The events of one test, in the order they happened.
class CEventLog {
public:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Events.push_back(event);
        m_Changed.notify_all();
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Events;
    }
    // The position of the first event equal to `event`, -1 when there is none.
    int IndexOf(const std::string& event) const {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (std::size_t i = 0; i < m_Events.size(); ++i) {
            if (m_Events[i] == event) return static_cast<int>(i);
        }
        return -1;
    }
    int Count(const std::string& event) const {
        std::lock_guard<std::mutex> guard(m_Lock);
        int n = 0;
        for (const std::string& e : m_Events) n += e == event;
        return n;
    }
    // Waits, with a generous bound, until the event has been logged.
    bool WaitFor(const std::string& event, std::chrono::seconds bound = std::chrono::seconds(60)) const {
        std::unique_lock<std::mutex> guard(m_Lock);
        return m_Changed.wait_for(guard, bound, [&] {
            for (const std::string& e : m_Events) {
                if (e == event) return true;
            }
            return false;
        });
    }
    // Only the events that start with `prefix`.
    std::vector<std::string> Filter(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : Events()) {
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }

private:
    mutable std::mutex m_Lock;
    mutable std::condition_variable m_Changed;
    std::vector<std::string> m_Events;
};

// Says when a thread ends, as its thread-local destructors run: code on the thread marks it
// (++t_ThreadEnd.uses), and the thread adds "thread ended" to g_ThreadEnds, when set, as it ends.
inline CEventLog* g_ThreadEnds = nullptr;
struct CThreadEndMarker {
    ~CThreadEndMarker() {
        if (g_ThreadEnds) g_ThreadEnds->Add("thread ended");
    }
    int uses = 0;
};
inline thread_local CThreadEndMarker t_ThreadEnd;

// A gate that a test opens once; plug-ins wait at it.
class CGate {
public:
    void Open() {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bOpen = true;
        m_Changed.notify_all();
    }
    bool Wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> guard(m_Lock);
        return m_Changed.wait_for(guard, bound, [&] { return m_bOpen; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_bOpen = false;
};

// Records repaint requests; it never blocks. `onPost` runs inside the request (with the
// scheduler's lock held by the caller) and may read the entry.
class CRecordingSink : public CRowRepaintSink {
public:
    explicit CRecordingSink(CEventLog* log = nullptr) : m_pLog(log) {}
    void PostRowRepaint(const CString& path) override {
        ++m_nPosts;
        if (onPost) onPost(path);
        if (m_pLog) m_pLog->Add("repaint " + path.ToUtf8());
    }
    std::function<void(const CString&)> onPost;
    std::atomic<int> m_nPosts{0};

private:
    CEventLog* m_pLog;
};

// A plug-in object whose run operation does what the test scripts per item id (by default it
// succeeds with no result). It writes its code into the item, as plug-ins do, and logs
// "<tag> run <id>" and "<tag> release <id> <deleteResults>".
class CScriptedPlugin : public CPluginBase {
public:
    using Script = std::function<bool(CTaskData& item, const std::atomic<bool>* stop, bool* runChildren)>;

    CScriptedPlugin(int code, std::string tag, CEventLog* log) : m_nCode(code), m_strTag(std::move(tag)), m_pLog(log) {}

    // Called as an item is given back, before it is released; set before the runs start.
    std::function<void(const CTaskData& item)> onRelease;

    void On(int itemId, Script script) {
        std::lock_guard<std::mutex> guard(m_ScriptLock);
        m_Scripts[itemId] = std::move(script);
    }

    int GetModuleCode() override { return m_nCode; }
    bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                         bool* runChildren) override {
        m_pLog->Add(m_strTag + " run " + std::to_string(itemId));
        CTaskData* item = CTaskBase::FindItemInMap(itemId, *items, true);
        if (!item) return false;
        item->m_nOwnerModule = m_nCode;
        Script script;
        {
            std::lock_guard<std::mutex> guard(m_ScriptLock);
            const auto found = m_Scripts.find(itemId);
            if (found != m_Scripts.end()) script = found->second;
        }
        return script ? script(*item, stopFlag, runChildren) : true;
    }
    void ReleaseItemData(CTaskData* item, bool deleteResults) override {
        if (onRelease) onRelease(*item);
        m_pLog->Add(m_strTag + " release " + std::to_string(item->m_nId) + (deleteResults ? " true" : " false"));
        if (deleteResults && item->m_pResults) {
            for (CTaskRunResultData* result : *item->m_pResults) delete result;
            delete item->m_pResults;
            item->m_pResults = nullptr;
        }
    }

    // Attaches `valid` valid results and one error result to the item.
    static void AttachResults(CTaskData& item, int valid) {
        if (!item.m_pResults) item.m_pResults = new CTaskRunResultList;
        for (int k = 0; k < valid; ++k) {
            auto* result = new CTaskRunResultData;
            result->SetTextResult(COleVariant(CString(u"text")), false, u"page.txt", u"page", u"", nullptr, u"", true,
                                  true);
            item.m_pResults->push_back(result);
        }
        auto* error = new CTaskRunResultData;
        error->SetError(1);
        item.m_pResults->push_back(error);
    }

private:
    int m_nCode;
    std::string m_strTag;
    CEventLog* m_pLog;
    std::mutex m_ScriptLock;
    std::map<int, Script> m_Scripts;
};

// Builders of items and vigilets.
inline CParamData Param(int id, const CString& value, int type = PARAM_TYPE_STRING) {
    CParamData param;
    param.m_nId = id;
    param.m_nType = type;
    param.m_strValue = value;
    return param;
}

inline CTaskData Item(int id, int type, std::vector<CTaskData> children = {}) {
    CTaskData item;
    item.m_nId = id;
    item.m_nType = type;
    item.AddParam(Param(PARAM_ID_TYPE, CTaskBase::TaskTypeToText(type)), 1);
    for (const CTaskData& child : children) item.m_Children.Insert(child.m_nId, child);
    return item;
}

// A Global parameters item with the error processing text and the repeat period.
inline CTaskData GlobalItem(int id, const CString& errorProcessing, const CString& repeat = u"Once only") {
    CTaskData item = Item(id, TASK_TYPE_GLOBAL_PARAMETERS);
    item.AddParam(Param(PARAM_ID_NAME, u"vigilet"), 2);
    item.AddParam(Param(PARAM_ID_REPEAT_PERIOD, repeat, PARAM_TYPE_REPEAT), 3);
    if (!errorProcessing.IsEmpty())
        item.AddParam(Param(PARAM_ID_ERROR_PROCESSING, errorProcessing, PARAM_TYPE_ERRORPROCESSING), 4);
    return item;
}

// A list entry as the list holds it: its items, and its texts filled from its Global parameters.
inline CTaskListEntry Vigilet(const CString& path, std::vector<CTaskData> items) {
    CTaskListEntry entry;
    entry.m_strPath = path;
    for (const CTaskData& item : items) entry.m_Items.Insert(item.m_nId, item);
    if (const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, entry.m_Items)) {
        entry.FillFromGlobalParameters(*global);
    }
    entry.m_strName = path;
    return entry;
}

// A module map holding in-process plug-in objects under their codes.
inline CModuleMap Modules(std::initializer_list<CPluginBase*> plugins) {
    CModuleMap map;
    for (CPluginBase* plugin : plugins) {
        CModuleData record;
        record.m_nCode = plugin->GetModuleCode();
        record.m_pObject = plugin;
        map[record.m_nCode] = record;
    }
    return map;
}
