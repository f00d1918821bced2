// The built Tervane library, loaded the way QLMain loads it: the export, the interface
// operations, and the history and favourites parts reached through the plug-in object.
#include "PluginBase.h"
#include "TervaneApp.h"
#include "TervaneTestSupport.h"

#include "../../../foundation/tests/frozen_plugin_interface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace tervane::test;

// Frozen copies of the tables of virtual operations QLMain calls, written down from the
// interface's documented order and never derived from the headers: when a header moves or adds
// an operation, the calls below land in the wrong place.
namespace frozen {

class TervaneInterface : public PluginInterface {
public:
    virtual bool OnUrlEntered(const CString& url, CAddressEdit* addressEdit) = 0;  // slot 22

protected:
    // The destructor is non-virtual, so it adds no entry to the table and the numbered slots stay
    // where they are written. It is protected, so nothing deletes the plug-in through this view.
    ~TervaneInterface() = default;
};

// There is no base class, so the first operation declared takes slot 0. The same holds for
// FavoritesInterface below.
class HistoryInterface {
public:
    virtual bool AddItem(const CString& url) = 0;  // slot 0
    virtual CMenuModel* BuildMenu(CMenuModel* menu, CMenuModel* secondMenu, UINT firstId, UINT lastId,
                                  int firstPosition) = 0;  // slot 1
    virtual int GetCount() = 0;                            // slot 2
    virtual bool Load(const CString& path) = 0;            // slot 3
    virtual bool Save(const CString& path) = 0;            // slot 4
    virtual void Clear(const CString& path) = 0;           // slot 5

protected:
    ~HistoryInterface() = default;
};

class FavoritesInterface {
public:
    virtual bool Load(UINT firstId, UINT lastId) = 0;       // slot 0
    virtual bool BuildMenu(CMenuModel* menu) = 0;           // slot 1
    virtual void FillTree(CFavoritesTreeModel* tree) = 0;   // slot 2
    virtual const CFavoritesImageList* GetImageList() = 0;  // slot 3
    virtual CIconSize GetIconSize() = 0;                    // slot 4
    virtual int GetFolderIconIndex() = 0;                   // slot 5
    virtual int GetUrlIconIndex() = 0;                      // slot 6
    virtual int IndexFromCommand(UINT id) = 0;              // slot 7
    virtual CString GetUrlById(UINT id) = 0;                // slot 8

protected:
    ~FavoritesInterface() = default;
};

}  // namespace frozen

namespace {

// Counts FocusAndSelectAll calls, so a test can tell whether OnUrlEntered acted on the address
// edit it was handed.
class RecordingEdit : public CAddressEdit {
public:
    void FocusAndSelectAll() override { ++calls; }
    int calls = 0;
};

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here at load rather than at its first call.
        // RTLD_LOCAL keeps the library's symbols out of the global scope.
        m_library = ::dlopen(MQ_TERVANE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << ::dlerror();
        auto entry = reinterpret_cast<GetPluginClassProc>(::dlsym(m_library, kPluginExportSymbol));
        ASSERT_NE(entry, nullptr);
        m_plugin = static_cast<CPluginBase*>(entry());
        ASSERT_NE(m_plugin, nullptr);
        // A second call to the export must hand back the same object, so the library serves one
        // plug-in instance.
        EXPECT_EQ(entry(), static_cast<void*>(m_plugin));
    }
    // Shutdown runs before dlclose because the object's code lives in the library. Both members
    // are checked because a failed assertion in SetUp can leave either null.
    void TearDown() override {
        if (m_plugin) m_plugin->Shutdown();
        if (m_library) ::dlclose(m_library);
    }

    void* m_library = nullptr;
    CPluginBase* m_plugin = nullptr;
};

}  // namespace

TEST_F(PluginTest, AnswersTheHostThroughItsInterface) {
    EXPECT_EQ(m_plugin->GetModuleCode(), 1);
    EXPECT_EQ(m_plugin->GetModuleName(), CString(u"Web tasks"));
    EXPECT_EQ(m_plugin->GetTaskTypeCount(), 1);
    EXPECT_EQ(m_plugin->GetTaskTypeAt(0), 2);
    EXPECT_EQ(m_plugin->GetTaskTypeName(0), CString(u"Download web page"));
    EXPECT_TRUE(m_plugin->HasExtensions());
    HICON icon = m_plugin->GetModuleIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->height, 64);
    DestroyIconData(icon);

    // Task type 2 is the one type reported above. Its list has 11 parameters and must be returned
    // through FreeParameterList.
    CParamDataMap* list = m_plugin->BuildParameterList(2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 11u);
    EXPECT_EQ(list->at(1).m_strName, CString(u"Web page (Url)"));
    m_plugin->FreeParameterList(list);

    TempFolder folder;
    m_plugin->Initialize(CString(WriteSettings(folder)));
    CTaskDataMap items;
    // An item with an empty URL fails to run, yet the plug-in still stamps itself as owner and
    // leaves one result entry. ReleaseItemData with true then frees those results and nulls the
    // pointer.
    items.Insert(1, MakeDownloadItem(1, {{PARAM_ID_URL, u""}, {PARAM_ID_NAME, u"n"}}));
    EXPECT_FALSE(m_plugin->ExecuteTaskItem(&items, 1, nullptr, nullptr));
    CTaskData& item = *items.Find(1);
    EXPECT_EQ(item.m_nOwnerModule, 1);
    ASSERT_NE(item.m_pResults, nullptr);
    EXPECT_EQ(item.m_pResults->size(), 1u);
    m_plugin->ReleaseItemData(&item, true);
    EXPECT_EQ(item.m_pResults, nullptr);
}

TEST_F(PluginTest, HistoryAndFavouritesPartsAreReachedThroughTheObject) {
    // The downcast holds only because the exported object is a CTervaneApp. The two implicit
    // upcasts below move the pointer to each base part's own address.
    auto* app = static_cast<CTervaneApp*>(m_plugin);
    CHistoryMenu* history = app;
    CFavoritesManager* favorites = app;
    // The parts stand in the order of the bases: plug-in interface, history, favourites, settings.
    const auto at = [](const void* part) { return reinterpret_cast<uintptr_t>(part); };
    // The plug-in base sits at offset zero, so its address equals the whole object's.
    EXPECT_EQ(at(m_plugin), at(app));
    EXPECT_LT(at(m_plugin), at(history));
    EXPECT_LT(at(history), at(favorites));
    EXPECT_LT(at(favorites), at(static_cast<CXMLAppSettings*>(app)));

    // Counts are checked against the starting count rather than against zero.
    const int before = history->GetCount();
    RecordingEdit edit;
    // An empty URL or a null edit is refused: history keeps its count and the edit is never
    // focused.
    EXPECT_FALSE(app->OnUrlEntered(CString(), &edit));
    EXPECT_FALSE(app->OnUrlEntered(u"http://a.test/", nullptr));
    EXPECT_EQ(history->GetCount(), before);
    EXPECT_EQ(edit.calls, 0);
    EXPECT_TRUE(app->OnUrlEntered(u"http://entered.test/", &edit));
    EXPECT_EQ(edit.calls, 1);
    EXPECT_EQ(history->GetCount(), before + 1);

    CMenuModel menu, second;
    history->BuildMenu(&menu, &second, 40000, 41999, 0);
    ASSERT_FALSE(menu.IsEmpty());
    // Entry 0 is the URL just entered, so the newest history entry comes first in the menu.
    EXPECT_EQ(menu.entries[0].text, CString(u"http://entered.test/"));
    history->Clear(CString());
    EXPECT_EQ(history->GetCount(), 0);

    // With no favourites loaded, an unknown command id maps to an empty URL and index -1.
    EXPECT_TRUE(favorites->GetUrlById(50000).IsEmpty());
    EXPECT_EQ(favorites->IndexFromCommand(50000), -1);
}

TEST_F(PluginTest, OperationsStandInTheirFixedSlots) {
    auto* app = static_cast<CTervaneApp*>(m_plugin);
    // Calls made through these views dispatch by the frozen slot numbers, not by the real headers.
    // Each view is cast from its own base part, because each part carries its own table pointer.
    auto* tervane = reinterpret_cast<frozen::TervaneInterface*>(m_plugin);
    auto* history = reinterpret_cast<frozen::HistoryInterface*>(static_cast<CHistoryMenu*>(app));
    auto* favorites = reinterpret_cast<frozen::FavoritesInterface*>(static_cast<CFavoritesManager*>(app));

    EXPECT_EQ(tervane->GetModuleCode(), 1);
    EXPECT_EQ(tervane->GetTaskTypeAt(0), 2);
    EXPECT_TRUE(tervane->HasExtensions());
    const int before = history->GetCount();
    RecordingEdit edit;
    EXPECT_TRUE(tervane->OnUrlEntered(u"http://slot.test/", &edit));
    EXPECT_EQ(edit.calls, 1);
    EXPECT_EQ(history->GetCount(), before + 1);
    EXPECT_TRUE(history->AddItem(u"http://second.test/"));
    CMenuModel menu, second;
    // BuildMenu hands back the first menu it was given.
    EXPECT_EQ(history->BuildMenu(&menu, &second, 40000, 41999, 0), &menu);
    // The count is before + 2: one entry from OnUrlEntered and one from AddItem.
    EXPECT_EQ(menu.entries.size(), static_cast<size_t>(before + 2));
    EXPECT_FALSE(history->Save(CString()));  // changed, and no file to write to
    history->Clear(CString());
    EXPECT_EQ(history->GetCount(), 0);

    EXPECT_EQ(favorites->GetImageList(), nullptr);
    EXPECT_EQ(favorites->GetIconSize().cx, 0);
    EXPECT_EQ(favorites->GetFolderIconIndex(), -1);
    EXPECT_EQ(favorites->GetUrlIconIndex(), -1);
    EXPECT_EQ(favorites->IndexFromCommand(50000), -1);
    EXPECT_TRUE(favorites->GetUrlById(50000).IsEmpty());
    // The menu still holds the history entries here. Building the favourites menu with none loaded
    // succeeds and leaves it empty.
    EXPECT_TRUE(favorites->BuildMenu(&menu));
    EXPECT_TRUE(menu.IsEmpty());
}
