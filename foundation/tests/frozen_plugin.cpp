// The test plug-in library of the plug-in interface test, built from the frozen declaration only.
#include "frozen_plugin_interface.h"

namespace frozen {
namespace {

// An integer answer that names the slot and the argument.
int Answer(int slot, int arg = 0) { return slot * 1000 + arg; }

// Builds the text answer from the same two numbers, so slot 15 with argument 2 gives "slot 15 arg
// 2"; the test compares against these exact strings.
CString TextAnswer(int slot, int arg = 0) { return CString::Formatted(u"slot %i arg %i", slot, arg); }

// Every operation assigns a fresh record to last, replacing what the previous call left there, so
// only the latest call is visible; arguments an operation lacks stay zero, false and null.
CallRecord Record(int slot, int intArg = 0, bool boolArg = false, const void* pointerArg = nullptr,
                  const void* secondPointerArg = nullptr, std::u16string text = {}) {
    CallRecord record;
    record.slot = slot;
    record.intArg = intArg;
    record.boolArg = boolArg;
    record.pointerArg = pointerArg;
    record.secondPointerArg = secondPointerArg;
    record.text = std::move(text);
    return record;
}

// Allocates a new icon on each call and leaves it to the caller to delete; the width carries the
// slot and the height the argument, so GetTaskTypeIcon(6) gives 14 by 6.
HICON IconAnswer(int slot, int arg = 0) {
    HICON icon = new CIconData;
    icon->width = slot;
    icon->height = arg;
    return icon;
}

}  // namespace

// Keeps the path as text so a string argument can be checked after it crossed the call.
void TestPlugin::Initialize(CString settingsPath) { last = Record(0, 0, false, nullptr, nullptr, settingsPath.str()); }
void TestPlugin::Shutdown() { last = Record(1); }
// The flag goes to boolArg and the item to pointerArg; the item is only recorded, never touched.
void TestPlugin::ReleaseItemData(CTaskData* item, bool deleteResults) { last = Record(2, 0, deleteResults, item); }
void TestPlugin::ReleaseStoreData(std::vector<CTaskRunResult>* snapshots) { last = Record(3, 0, false, snapshots); }
int TestPlugin::GetModuleCode() {
    last = Record(4);
    return Answer(4);
}
CString TestPlugin::GetVersion() {
    last = Record(5);
    return TextAnswer(5);
}
bool TestPlugin::IsValidModule() {
    last = Record(6);
    return true;
}
HICON TestPlugin::GetModuleIcon() {
    last = Record(7);
    return IconAnswer(7);
}
CString TestPlugin::GetModuleName() {
    last = Record(8);
    return TextAnswer(8);
}
CString TestPlugin::GetModuleDescription() {
    last = Record(9);
    return TextAnswer(9);
}
bool TestPlugin::QueryFlag(int flag) {
    last = Record(10, flag);
    return true;
}
int TestPlugin::GetTaskTypeCount() {
    last = Record(11);
    return Answer(11);
}
int TestPlugin::FindTaskTypeIndex(int taskType) {
    last = Record(12, taskType);
    return Answer(12, taskType);
}
int TestPlugin::GetTaskTypeAt(int index) {
    last = Record(13, index);
    return Answer(13, index);
}
HICON TestPlugin::GetTaskTypeIcon(int index) {
    last = Record(14, index);
    return IconAnswer(14, index);
}
CString TestPlugin::GetTaskTypeName(int index) {
    last = Record(15, index);
    return TextAnswer(15, index);
}
CString TestPlugin::GetTaskTypeDescription(int index) {
    last = Record(16, index);
    return TextAnswer(16, index);
}
int TestPlugin::GetTaskTypeId(int index) {
    last = Record(17, index);
    return Answer(17, index);
}

std::map<int, CParamData>* TestPlugin::BuildParameterList(int taskType) {
    last = Record(18, taskType);
    // A recognisable address that is never dereferenced: CParamData is not known here.
    return reinterpret_cast<std::map<int, CParamData>*>(&last);
}

// Only records the address and frees nothing.
void TestPlugin::FreeParameterList(std::map<int, CParamData>* list) {
    last = Record(19, 0, false, reinterpret_cast<const void*>(list));
}

// Sets *runChildren before looking at the stop flag, so it becomes true even when the call reports
// a stop; the result is true only for a non-null flag that is still false.
bool TestPlugin::ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                                 bool* runChildren) {
    last = Record(20, itemId, false, items, stopFlag);
    if (runChildren) *runChildren = true;
    return stopFlag && !stopFlag->load();
}

bool TestPlugin::HasExtensions() {
    last = Record(21);
    return true;
}

}  // namespace frozen

namespace {
// One static instance, so every call of GetPluginClass returns the same address.
frozen::TestPlugin thePlugin;
}

// The entry point looked up by name; the address is handed out as the PluginInterface subobject,
// which the test casts back through the same type to reach last.
extern "C" __attribute__((visibility("default"))) void* GetPluginClass() {
    return static_cast<frozen::PluginInterface*>(&thePlugin);
}
