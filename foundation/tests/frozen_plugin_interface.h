// A frozen copy of the plug-in interface's table of virtual operations, written down once from
// the interface's documented table of 22 operations and never derived from PluginBase.h. A test
// plug-in built from it is called through the real CPluginBase*: when PluginBase.h moves,
// adds or changes an operation, the calls land in the wrong place and the test says so.
#pragma once

#include "CString.h"
#include "Handles.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

class CTaskData;
class CTaskDataMap;
class CTaskRunResult;
class CParamData;

namespace frozen {

class PluginInterface {
public:
    virtual void Initialize(CString settingsPath) = 0;                          // slot 0
    virtual void Shutdown() = 0;                                                // slot 1
    virtual void ReleaseItemData(CTaskData* item, bool deleteResults) = 0;      // slot 2
    virtual void ReleaseStoreData(std::vector<CTaskRunResult>* snapshots) = 0;  // slot 3
    virtual int GetModuleCode() = 0;                                            // slot 4
    virtual CString GetVersion() = 0;                                           // slot 5
    virtual bool IsValidModule() = 0;                                           // slot 6
    virtual HICON GetModuleIcon() = 0;                                          // slot 7
    virtual CString GetModuleName() = 0;                                        // slot 8
    virtual CString GetModuleDescription() = 0;                                 // slot 9
    virtual bool QueryFlag(int flag) = 0;                                       // slot 10
    virtual int GetTaskTypeCount() = 0;                                         // slot 11
    virtual int FindTaskTypeIndex(int taskType) = 0;                            // slot 12
    virtual int GetTaskTypeAt(int index) = 0;                                   // slot 13
    virtual HICON GetTaskTypeIcon(int index) = 0;                               // slot 14
    virtual CString GetTaskTypeName(int index) = 0;                             // slot 15
    virtual CString GetTaskTypeDescription(int index) = 0;                      // slot 16
    virtual int GetTaskTypeId(int index) = 0;                                   // slot 17
    virtual std::map<int, CParamData>* BuildParameterList(int taskType) = 0;    // slot 18
    virtual void FreeParameterList(std::map<int, CParamData>* list) = 0;        // slot 19
    virtual bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                                 bool* runChildren) = 0;  // slot 20
    virtual bool HasExtensions() = 0;                     // slot 21

protected:
    ~PluginInterface() = default;
};

// What the test plug-in saw of the last call.
struct CallRecord {
    int slot = -1;
    int intArg = 0;
    bool boolArg = false;
    const void* pointerArg = nullptr;
    const void* secondPointerArg = nullptr;
    std::u16string text;
};

// The test plug-in: every operation records its slot and arguments; an operation with a result
// answers with a value made from its slot (and argument), never with a base default.
class TestPlugin final : public PluginInterface {
public:
    void Initialize(CString settingsPath) override;
    void Shutdown() override;
    void ReleaseItemData(CTaskData* item, bool deleteResults) override;
    void ReleaseStoreData(std::vector<CTaskRunResult>* snapshots) override;
    int GetModuleCode() override;
    CString GetVersion() override;
    bool IsValidModule() override;
    HICON GetModuleIcon() override;
    CString GetModuleName() override;
    CString GetModuleDescription() override;
    bool QueryFlag(int flag) override;
    int GetTaskTypeCount() override;
    int FindTaskTypeIndex(int taskType) override;
    int GetTaskTypeAt(int index) override;
    HICON GetTaskTypeIcon(int index) override;
    CString GetTaskTypeName(int index) override;
    CString GetTaskTypeDescription(int index) override;
    int GetTaskTypeId(int index) override;
    std::map<int, CParamData>* BuildParameterList(int taskType) override;
    void FreeParameterList(std::map<int, CParamData>* list) override;
    bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                         bool* runChildren) override;
    bool HasExtensions() override;

    CallRecord last;
};

}  // namespace frozen
