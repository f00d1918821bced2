// A plug-in for the end-to-end tests of QLMain: module code 1 with the one task type "Download
// web page". What an item does is read from its address (parameter 21):
//   "fake:ok"           one valid result, success
//   "fake:fail"         failure, with an Error result of two lines, "fake<tab>failure" and "at once"
//   "fake:fail-silently" failure without a result
//   "fake:partial"      one valid result and an Error result "fake part left out": done in part
//   "fake:ignore-stop"  keeps running inside this library and never looks at its stop flag
//   "fake:wait:PATH"    waits until the file PATH exists (or a stop is asked), then as "fake:ok"
// Operations are appended, one line each, to the file named by MQ_FAKE_PLUGIN_LOG.
#include "PluginBase.h"
#include "TaskRunResult.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kCode = 1;
constexpr int kDownloadType = 2;
constexpr int kUrlParam = 21;

std::mutex g_logLock;
std::atomic<long> g_spins{0};

void Log(const std::string& line) {
    const char* path = std::getenv("MQ_FAKE_PLUGIN_LOG");
    if (!path || !*path) return;
    std::lock_guard<std::mutex> guard(g_logLock);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

class CFakeRunPlugin : public CPluginBase {
public:
    void Initialize(CString settingsPath) override { Log("Initialize"); }
    void Shutdown() override { Log("Shutdown"); }
    int GetModuleCode() override { return kCode; }
    CString GetModuleName() override { return CString(u"Fake runs"); }
    int GetTaskTypeCount() override { return 1; }
    int FindTaskTypeIndex(int taskType) override { return taskType == kDownloadType ? 0 : -1; }
    int GetTaskTypeAt(int index) override { return index == 0 ? kDownloadType : 0; }
    int GetTaskTypeId(int index) override { return GetTaskTypeAt(index); }
    CString GetTaskTypeName(int index) override { return index == 0 ? CString(u"Download web page") : CString(); }

    bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                         bool* runChildren) override {
        CTaskData* item = items ? items->Find(itemId) : nullptr;
        if (!item) return false;
        item->m_nOwnerModule = kCode;
        const CParamData* url = item->FindParam(kUrlParam);
        const std::string address = url ? url->m_strValue.ToUtf8() : std::string();
        Log("execute " + std::to_string(itemId) + " " + address);
        if (address == "fake:ignore-stop") {
            for (;;) {
                g_spins.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (address.rfind("fake:wait:", 0) == 0) {
            const std::string path = address.substr(10);
            while (!stopFlag->load()) {
                if (FILE* f = std::fopen(path.c_str(), "r")) {
                    std::fclose(f);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (address == "fake:fail") {
            item->m_pResults = new CTaskRunResultList;
            auto* error = new CTaskRunResultData;
            error->SetError(-1, CString(u"fake\tfailure\nat once"));
            item->m_pResults->push_back(error);
            return false;
        }
        const bool partial = address == "fake:partial";
        if (address != "fake:ok" && !partial && address.rfind("fake:wait:", 0) != 0) return false;
        item->m_pResults = new CTaskRunResultList;
        auto* result = new CTaskRunResultData;
        result->SetTextResult(COleVariant(CString(u"page")), false, u"page.txt", u"page", CString::FromUtf8(address),
                              nullptr, u"", true, true);
        item->m_pResults->push_back(result);
        if (partial) {
            auto* leftOut = new CTaskRunResultData;
            leftOut->SetError(-1, CString(u"fake part left out"));
            item->m_pResults->push_back(leftOut);
        }
        return true;
    }

    void ReleaseItemData(CTaskData* item, bool deleteResults) override {
        Log("release " + std::to_string(item->m_nId));
        if (!deleteResults || !item->m_pResults) return;
        for (CTaskRunResultData* result : *item->m_pResults) delete result;
        delete item->m_pResults;
        item->m_pResults = nullptr;
    }
};

CFakeRunPlugin g_plugin;

}  // namespace

MQ_PLUGIN_EXPORT void* GetPluginClass() { return static_cast<CPluginBase*>(&g_plugin); }
