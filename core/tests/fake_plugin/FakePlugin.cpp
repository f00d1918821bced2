// A plug-in for the loader tests. Every operation the host calls is appended, one line each,
// to the file named by MQ_FAKE_PLUGIN_LOG as "<tag> <operation>[ <argument>]".
#include "PluginBase.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The task types come from the FAKE_TYPES macro, and the count is derived from the array's size,
// so the count always matches however many values the macro lists.
constexpr int kTaskTypes[] = {FAKE_TYPES};
constexpr int kTaskTypeCount = sizeof(kTaskTypes) / sizeof(kTaskTypes[0]);

// Opens, appends and closes the log file on each call, so every line is on disk before the host's
// next call. An unset or empty MQ_FAKE_PLUGIN_LOG turns logging off. A file that cannot be opened
// drops the line without any error. Each line is prefixed with FAKE_TAG, so several plug-ins built
// from this file can share one log and still be told apart.
void Log(const std::string& line) {
    const char* path = std::getenv("MQ_FAKE_PLUGIN_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s\n", FAKE_TAG, line.c_str());
        std::fclose(f);
    }
}

// Allocates a new 1x1 icon with one pixel on every call and keeps no pointer to it, so every call
// hands the caller a separate object.
HICON NewIcon() {
    auto* icon = new CIconData;
    icon->width = 1;
    icon->height = 1;
    icon->pixels.assign(1, 0xFF00FF00u);
    return icon;
}

class CFakePlugin : public CPluginBase {
public:
    void Initialize(CString settingsPath) override { Log("Initialize " + settingsPath.ToUtf8()); }
    void Shutdown() override { Log("Shutdown"); }
    int GetModuleCode() override {
        Log("GetModuleCode");
        return FAKE_CODE;
    }
    HICON GetModuleIcon() override {
        Log("GetModuleIcon");
        return NewIcon();
    }
    CString GetModuleName() override {
        Log("GetModuleName");
        return CString(FAKE_TAG);
    }
    CString GetModuleDescription() override {
        Log("GetModuleDescription");
        return CString(FAKE_TAG " module");
    }
    int GetTaskTypeCount() override {
        Log("GetTaskTypeCount");
        return kTaskTypeCount;
    }
    int GetTaskTypeAt(int index) override {
        Log("GetTaskTypeAt " + std::to_string(index));
        // An index outside the list gives 0 instead of reading past the array, and the call is
        // still logged. With two types, for example, index 2 or -1 returns 0.
        return index >= 0 && index < kTaskTypeCount ? kTaskTypes[index] : 0;
    }
    HICON GetTaskTypeIcon(int index) override {
        Log("GetTaskTypeIcon " + std::to_string(index));
        return NewIcon();
    }
    CString GetTaskTypeName(int index) override {
        Log("GetTaskTypeName " + std::to_string(index));
        return CString(FAKE_TAG " type " + std::to_string(index));
    }
    CString GetTaskTypeDescription(int index) override {
        Log("GetTaskTypeDescription " + std::to_string(index));
        return CString(FAKE_TAG " description " + std::to_string(index));
    }
    int GetTaskTypeId(int index) override {
        Log("GetTaskTypeId " + std::to_string(index));
        return index >= 0 && index < kTaskTypeCount ? kTaskTypes[index] : 0;
    }
};

// The only instance: every call to GetPluginClass returns this same object, and it lives as long
// as the library stays loaded.
CFakePlugin g_plugin;

}  // namespace

// Converts to CPluginBase* first, so a host that casts the void* back to CPluginBase* gets the
// base-class pointer and not the derived one.
MQ_PLUGIN_EXPORT void* GetPluginClass() { return static_cast<CPluginBase*>(&g_plugin); }
