/*
 * Checks the plug-in base class from the host's side. The frozen test library is opened with
 * dlopen and its one object is called through a CPluginBase pointer, so each operation must land
 * on its slot of the frozen table and return that slot's made-up answer, read back through the
 * shared CallRecord. Other tests build a BarePlugin directly to pin the base defaults, the host
 * object table with its first-entry lookup, its capacity limit and concurrent appends, and the
 * copying of CModuleData.
 */
#include "PluginBase.h"

#include "CommonFunctionsTestHelpers.h"
#include "frozen_plugin_interface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A plug-in that overrides nothing, with its protected members in view.
class BarePlugin : public CPluginBase {
public:
    using CPluginBase::m_hMainWnd;
    using CPluginBase::m_nHostObjectCount;
    using CPluginBase::m_strSettingsPath;
};

// The test plug-in library, loaded as the host loads a plug-in.
class FrozenPluginTest : public ::testing::Test {
protected:
    // Opened once for the whole suite; RTLD_NOW makes unresolved symbols fail here rather than at
    // a first call, and dlerror explains a failed load.
    static void SetUpTestSuite() {
        s_library = dlopen(MQ_FROZEN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
    }
    // Closes only what was opened and resets the handle.
    static void TearDownTestSuite() {
        if (s_library) dlclose(s_library);
        s_library = nullptr;
    }
    // The object is static inside the library, so its record carries over between tests and each
    // check reads it right after the call it follows; m_plugin reads the void* directly as
    // CPluginBase*, as the host does, while m_record reaches the same object through
    // PluginInterface*, mirroring the cast in GetPluginClass.
    void SetUp() override {
        ASSERT_NE(s_library, nullptr);
        auto entry = reinterpret_cast<GetPluginClassProc>(dlsym(s_library, kPluginExportSymbol));
        ASSERT_NE(entry, nullptr);
        void* object = entry();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(entry(), object) << "every call returns the one object";
        m_plugin = static_cast<CPluginBase*>(object);
        m_record = &static_cast<frozen::TestPlugin*>(static_cast<frozen::PluginInterface*>(object))->last;
    }

    static void* s_library;
    CPluginBase* m_plugin = nullptr;
    const frozen::CallRecord* m_record = nullptr;
};
void* FrozenPluginTest::s_library = nullptr;

// Each operation of CPluginBase must reach the slot that the interface's table gives it, with
// its arguments intact and its result handed back.
TEST_F(FrozenPluginTest, EveryOperationReachesItsSlot) {
    CTaskData item;
    // Only an address to pass along: the test plug-in records pointers and never reads through
    // them.
    std::vector<CTaskRunResult>* snapshots = reinterpret_cast<std::vector<CTaskRunResult>*>(&item);
    CTaskDataMap items;
    std::atomic<bool> stop{false};
    bool runChildren = false;

    // intArg is the value the record's intArg must hold afterwards, zero for operations without an
    // integer argument.
    struct Case {
        const char* operation;
        int slot;
        std::function<void(CPluginBase*)> call;
        int intArg;
    };
    // Listed in slot order; the expected results follow the plug-in's answers, so GetTaskTypeAt(5)
    // must give 13 * 1000 + 5 = 13005 and GetVersion "slot 5 arg 0".
    const Case cases[] = {
        {"Initialize", 0, [](CPluginBase* p) { p->Initialize(u"/data/settings.xml"); }, 0},
        {"Shutdown", 1, [](CPluginBase* p) { p->Shutdown(); }, 0},
        {"ReleaseItemData", 2, [&](CPluginBase* p) { p->ReleaseItemData(&item, true); }, 0},
        {"ReleaseStoreData", 3, [&](CPluginBase* p) { p->ReleaseStoreData(snapshots); }, 0},
        {"GetModuleCode", 4, [](CPluginBase* p) { EXPECT_EQ(p->GetModuleCode(), 4000); }, 0},
        {"GetVersion", 5, [](CPluginBase* p) { EXPECT_EQ(p->GetVersion(), u"slot 5 arg 0"); }, 0},
        {"IsValidModule", 6, [](CPluginBase* p) { EXPECT_TRUE(p->IsValidModule()); }, 0},
        {"GetModuleIcon", 7,
         [](CPluginBase* p) {
             // The icon is newly allocated by the plug-in, so unique_ptr frees it even when the
             // assertion fails.
             std::unique_ptr<CIconData> icon(p->GetModuleIcon());
             ASSERT_NE(icon, nullptr);
             EXPECT_EQ(icon->width, 7);
         },
         0},
        {"GetModuleName", 8, [](CPluginBase* p) { EXPECT_EQ(p->GetModuleName(), u"slot 8 arg 0"); }, 0},
        {"GetModuleDescription", 9, [](CPluginBase* p) { EXPECT_EQ(p->GetModuleDescription(), u"slot 9 arg 0"); }, 0},
        {"QueryFlag", 10, [](CPluginBase* p) { EXPECT_TRUE(p->QueryFlag(33)); }, 33},
        {"GetTaskTypeCount", 11, [](CPluginBase* p) { EXPECT_EQ(p->GetTaskTypeCount(), 11000); }, 0},
        {"FindTaskTypeIndex", 12, [](CPluginBase* p) { EXPECT_EQ(p->FindTaskTypeIndex(12), 12012); }, 12},
        {"GetTaskTypeAt", 13, [](CPluginBase* p) { EXPECT_EQ(p->GetTaskTypeAt(5), 13005); }, 5},
        {"GetTaskTypeIcon", 14,
         [](CPluginBase* p) {
             std::unique_ptr<CIconData> icon(p->GetTaskTypeIcon(6));
             ASSERT_NE(icon, nullptr);
             EXPECT_EQ(icon->width, 14);
             EXPECT_EQ(icon->height, 6);
         },
         6},
        {"GetTaskTypeName", 15, [](CPluginBase* p) { EXPECT_EQ(p->GetTaskTypeName(2), u"slot 15 arg 2"); }, 2},
        {"GetTaskTypeDescription", 16,
         [](CPluginBase* p) { EXPECT_EQ(p->GetTaskTypeDescription(3), u"slot 16 arg 3"); }, 3},
        {"GetTaskTypeId", 17, [](CPluginBase* p) { EXPECT_EQ(p->GetTaskTypeId(9), 17009); }, 9},
        {"BuildParameterList", 18, [&](CPluginBase* p) { EXPECT_NE(p->BuildParameterList(10), nullptr); }, 10},
        {"FreeParameterList", 19,
         [&](CPluginBase* p) { p->FreeParameterList(reinterpret_cast<CParamDataMap*>(&item)); }, 0},
        {"ExecuteTaskItem", 20,
         [&](CPluginBase* p) { EXPECT_TRUE(p->ExecuteTaskItem(&items, 77, &stop, &runChildren)); }, 77},
        {"HasExtensions", 21, [](CPluginBase* p) { EXPECT_TRUE(p->HasExtensions()); }, 0},
    };
    // Keeps the table in step with the 22 slots of the frozen interface.
    ASSERT_EQ(std::size(cases), 22u);
    // Each call overwrites the record, so the slot and integer checked belong to that call alone;
    // SCOPED_TRACE names the operation on a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        c.call(m_plugin);
        EXPECT_EQ(m_record->slot, c.slot);
        EXPECT_EQ(m_record->intArg, c.intArg);
    }
}

// Beyond reaching the slot, the arguments must keep their values: text, pointers and both states
// of the flag.
TEST_F(FrozenPluginTest, ArgumentsArriveIntact) {
    m_plugin->Initialize(u"/data/settings.xml");
    EXPECT_EQ(m_record->text, u"/data/settings.xml");

    CTaskData item;
    m_plugin->ReleaseItemData(&item, true);
    EXPECT_EQ(m_record->pointerArg, &item);
    EXPECT_TRUE(m_record->boolArg);
    m_plugin->ReleaseItemData(&item, false);
    EXPECT_FALSE(m_record->boolArg);

    CTaskDataMap items;
    // With the stop flag already set the plug-in reports false, yet still writes true into
    // runChildren because it does that first.
    std::atomic<bool> stop{true};
    bool runChildren = false;
    EXPECT_FALSE(m_plugin->ExecuteTaskItem(&items, 5, &stop, &runChildren)) << "the plug-in sees the stop flag";
    EXPECT_EQ(m_record->pointerArg, &items);
    EXPECT_EQ(m_record->secondPointerArg, &stop);
    EXPECT_EQ(m_record->intArg, 5);
    EXPECT_TRUE(runChildren);
    // A null runChildren is skipped by the plug-in rather than written.
    EXPECT_FALSE(m_plugin->ExecuteTaskItem(&items, 6, &stop, nullptr)) << "a null run-children flag is fine";
}

// A BarePlugin overrides nothing, so every call here runs the base's own implementation.
TEST(PluginBaseDefaults, AnOperationNotOverriddenGivesTheBaseDefault) {
    BarePlugin plugin;
    EXPECT_EQ(plugin.m_hMainWnd, 0);
    EXPECT_EQ(plugin.m_nHostObjectCount.load(), 0);
    EXPECT_TRUE(plugin.m_strSettingsPath.IsEmpty());

    // Calls go through the base pointer, as the host makes them.
    CPluginBase* p = &plugin;
    EXPECT_EQ(p->GetModuleCode(), MODULE_CODE_NONE);
    EXPECT_EQ(p->GetVersion(), u"0.0.0.0");
    EXPECT_FALSE(p->IsValidModule());
    EXPECT_EQ(p->GetModuleIcon(), nullptr);
    EXPECT_TRUE(p->GetModuleName().IsEmpty());
    EXPECT_TRUE(p->GetModuleDescription().IsEmpty());
    EXPECT_FALSE(p->QueryFlag(1));
    EXPECT_EQ(p->GetTaskTypeCount(), 0);
    EXPECT_EQ(p->FindTaskTypeIndex(2), 0) << "the base finds index 0, not -1";
    // The base answers every index, even 100, with the same empty defaults.
    for (int index : {0, 1, 100}) {
        EXPECT_EQ(p->GetTaskTypeAt(index), 0);
        EXPECT_EQ(p->GetTaskTypeId(index), 0);
        EXPECT_EQ(p->GetTaskTypeIcon(index), nullptr);
        EXPECT_TRUE(p->GetTaskTypeName(index).IsEmpty());
        EXPECT_TRUE(p->GetTaskTypeDescription(index).IsEmpty());
    }
    EXPECT_EQ(p->BuildParameterList(2), nullptr);
    // A null list is accepted.
    p->FreeParameterList(nullptr);
    auto* list = new CParamDataMap;
    (*list)[1].m_strName = u"Name";
    p->FreeParameterList(list);  // frees the list and its parameters
    CTaskDataMap items;
    std::atomic<bool> stop{false};
    bool runChildren = false;
    // The base runs nothing: false, and runChildren left as it was.
    EXPECT_FALSE(p->ExecuteTaskItem(&items, 1, &stop, &runChildren));
    EXPECT_FALSE(runChildren);
    EXPECT_FALSE(p->HasExtensions());
    // Shutdown and the release operations given null pointers must simply return.
    p->Shutdown();
    p->ReleaseItemData(nullptr, true);
    p->ReleaseStoreData(nullptr);

    // The path of the last non-empty Initialize is kept.
    p->Initialize(u"/a/settings.xml");
    p->Initialize(u"");
    EXPECT_EQ(plugin.m_strSettingsPath, u"/a/settings.xml");
    // SetMainWindow stores the handle in m_hMainWnd unchanged.
    p->SetMainWindow(0x1234);
    EXPECT_EQ(plugin.m_hMainWnd, 0x1234);
}

// Host objects are kept as key and pointer pairs in a table of at most kMaxHostObjects entries; a
// lookup returns the first entry with the key, or null.
TEST(PluginBaseHostObjects, FirstEntryWinsAndTheTableHoldsAHundred) {
    BarePlugin plugin;
    // Two spare objects beyond the limit feed the overflow checks below.
    int objects[kMaxHostObjects + 2] = {};
    EXPECT_EQ(plugin.GetHostObject(3), nullptr);

    plugin.AddHostObject(3, &objects[0]);
    plugin.AddHostObject(12, &objects[1]);
    plugin.AddHostObject(3, &objects[2]);  // no duplicate test: stored, never found
    EXPECT_EQ(plugin.GetHostObject(3), &objects[0]);
    EXPECT_EQ(plugin.GetHostObject(12), &objects[1]);
    EXPECT_EQ(plugin.GetHostObject(4), nullptr);
    // The duplicate counts as an entry, so three pairs are stored for two keys.
    EXPECT_EQ(plugin.m_nHostObjectCount.load(), 3);

    // Fills the remaining entries; with three already stored, keys 1003 up to 1000 +
    // kMaxHostObjects - 1 bring the count exactly to the limit.
    for (int i = 3; i < kMaxHostObjects; ++i) plugin.AddHostObject(1000 + i, &objects[i]);
    EXPECT_EQ(plugin.m_nHostObjectCount.load(), kMaxHostObjects);
    EXPECT_EQ(plugin.GetHostObject(1000 + kMaxHostObjects - 1), &objects[kMaxHostObjects - 1]);

    // The 101st pair is dropped, whether its key is new or known.
    plugin.AddHostObject(5000, &objects[kMaxHostObjects]);
    plugin.AddHostObject(3, &objects[kMaxHostObjects + 1]);
    EXPECT_EQ(plugin.m_nHostObjectCount.load(), kMaxHostObjects);
    EXPECT_EQ(plugin.GetHostObject(5000), nullptr);
    // Key 3 still answers with its first entry, untouched by the dropped pair.
    EXPECT_EQ(plugin.GetHostObject(3), &objects[0]);

    // A copy carries the table.
    BarePlugin copy(plugin);
    EXPECT_EQ(copy.GetHostObject(12), &objects[1]);
    // The count is copied along with the entries.
    EXPECT_EQ(copy.m_nHostObjectCount.load(), kMaxHostObjects);
}

// Lookups while entries are appended see either no entry or a whole one.
TEST(PluginBaseHostObjects, LookupsDuringAppends) {
    // One reader scans every key while four writers append disjoint keys, writer w taking w, w +
    // 4, w + 8 and so on; any found pointer that is not the key's own object counts as wrong.
    BarePlugin plugin;
    int objects[kMaxHostObjects] = {};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (int key = 0; key < kMaxHostObjects; ++key) {
                void* found = plugin.GetHostObject(key);
                if (found && found != &objects[key]) wrong.fetch_add(1);
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int key = w; key < kMaxHostObjects; key += 4) plugin.AddHostObject(key, &objects[key]);
        });
    }
    for (auto& t : writers) t.join();
    // Stops the reader only after every writer has finished.
    done.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    // Once appends are over, every key must be found.
    for (int key = 0; key < kMaxHostObjects; ++key) EXPECT_EQ(plugin.GetHostObject(key), &objects[key]);
}

// CModuleData starts empty; copying it, by assignment or construction, duplicates the task types
// while the plug-in, library and icon pointers are copied as plain addresses.
TEST(ModuleData, ANewRecordAndItsCopies) {
    CModuleData record;
    for (const CString* text : {&record.m_strFilename, &record.m_strName, &record.m_strVer, &record.m_strReleaseDate,
                                &record.m_strDescription, &record.m_strLibraryPath, &record.m_strModuleName,
                                &record.m_strModuleDescription}) {
        EXPECT_TRUE(text->IsEmpty());
    }
    EXPECT_EQ(record.m_nCode, 0);
    EXPECT_EQ(record.m_pObject, nullptr);
    EXPECT_EQ(record.m_hModule, nullptr);
    EXPECT_EQ(record.m_hModuleIcon, nullptr);
    EXPECT_EQ(record.GetImageIndex(), 0);
    EXPECT_EQ(record.GetTaskTypeCount(), 0);
    EXPECT_EQ(record.FindTaskType(3), nullptr);

    BarePlugin plugin;
    // The icon stays owned by the test, so destroying the copies later must leave it alone.
    const auto icon = std::make_unique<CIconData>();
    int library = 0;
    record.m_strFilename = u"Pellam.so";
    record.m_nCode = 3;
    record.m_pObject = &plugin;
    record.m_hModule = &library;
    record.m_hModuleIcon = icon.get();
    record.m_strModuleName = u"Pellam";
    record.m_strModuleDescription = u"Analysis";
    record.SetImageIndex(4);
    CTaskData type3;
    type3.m_nId = 3;
    type3.m_strName = u"Keywords analysis group";
    CTaskData type12;
    type12.m_nId = 12;
    // Insert reports true for a key not yet present.
    ASSERT_TRUE(record.m_TaskTypes.Insert(3, type3));
    ASSERT_TRUE(record.m_TaskTypes.Insert(12, type12));

    EXPECT_EQ(record.GetTaskTypeCount(), 2);
    ASSERT_NE(record.FindTaskType(3), nullptr);
    EXPECT_EQ(record.FindTaskType(3)->m_strName, u"Keywords analysis group");
    EXPECT_EQ(record.FindTaskType(2), nullptr);
    EXPECT_EQ(record.GetName(), u"Pellam");
    EXPECT_EQ(record.GetDescription(), u"Analysis");

    {
        // Copy assignment into an existing record, then copy construction from that copy.
        CModuleData copy;
        copy = record;
        EXPECT_EQ(copy.m_strFilename, u"Pellam.so");
        EXPECT_EQ(copy.m_nCode, 3);
        EXPECT_EQ(copy.m_pObject, &plugin);
        EXPECT_EQ(copy.m_hModule, &library);
        EXPECT_EQ(copy.m_hModuleIcon, icon.get());
        EXPECT_EQ(copy.GetImageIndex(), 4);
        ASSERT_NE(copy.FindTaskType(12), nullptr);
        EXPECT_NE(copy.FindTaskType(12), record.FindTaskType(12)) << "the task types are copied, not shared";
        CModuleData second(copy);
        EXPECT_EQ(second.GetTaskTypeCount(), 2);
    }
    // Destroying the copies freed nothing the record points to.
    EXPECT_EQ(record.m_hModuleIcon, icon.get());
    // The plug-in object is still usable after the copies are gone, and its empty host table still
    // answers null.
    EXPECT_EQ(record.m_pObject->GetHostObject(1), nullptr);
}

}  // namespace
