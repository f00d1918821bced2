// The editor's commands on an in-memory tree with in-process plug-ins.
#include "EditorTestKit.h"
#include "TaskGridModel.h"

#include <tinyxml.h>

using mq::test::CEditorFixture;

namespace {

// Each test drives m_editor against m_tree and m_model, reads m_seams for what the editor asked,
// said, played or selected, and reads back files under m_root. The helpers below let a test write
// a template, find a node by its item id, type a value the way the property pane would, and read a
// saved value straight from a file.
class EditorModel : public CEditorFixture {
protected:
    // A template of the user's: an hourly check of the page %url%, signed by its maker.
    std::string WriteHourlyTemplate() {
        // The template sits in a Templates folder under m_root, so a vigilet made from it and
        // saved into Folder() lands in another file, and later tests can compare the template
        // before and after.
        const std::string path = m_root + "/Templates/Hourly page check.ql_template";
        // The Templates folder is made before the write so the file has a folder to go into.
        EXPECT_TRUE(mq::fs::MakeDirectories(m_root + "/Templates"));
        // Every value the tests check for substitution holds a variable. The name, the download's
        // address and its base address hold %url%. The description holds %url% and %results_path%,
        // the file name holds %vigilets_path% and the Id holds %id%. The author is a fixed text,
        // so the author tests can tell the template's signature from the user's.
        EXPECT_TRUE(mq::fs::WriteFileAtomic(
            path,
            "<Task ver=\"1.0.7.100\"><TaskItem type=\"Global parameters\" id=\"1\">"
            "<Param name=\"Name\" id=\"1\" type=\"string\" value=\"%url%\" />"
            "<Param name=\"Description\" id=\"2\" type=\"multilinestring\" "
            "value=\"Checks %url% every hour; snapshots in %results_path%\" />"
            "<Param name=\"Author\" id=\"18\" type=\"string\" value=\"Template maker\" />"
            "<Param name=\"Vigilet filename\" id=\"6\" type=\"filename\" value=\"%vigilets_path%\" />"
            "<Param name=\"Repeat period\" id=\"3\" type=\"repeat\" value=\"Each hour\" />"
            "<Param name=\"Id\" id=\"34\" type=\"string\" value=\"%id%\" /></TaskItem>"
            "<TaskItem type=\"Download web page\" id=\"2\">"
            "<Param name=\"Web page (Url)\" id=\"21\" type=\"weburl\" value=\"%url%\" />"
            "<Param name=\"Site base url\" id=\"39\" type=\"weburl\" value=\"%url%\" />"
            "<Param name=\"Name\" id=\"1\" type=\"string\" value=\"Download web page\" /></TaskItem></Task>"));
        return path;
    }
    // Depth-first search of the tree for the node whose item data equals itemId. With no `from` it
    // walks the top-level nodes, otherwise the children of `from`. Each node is checked before its
    // subtree, and the subtree before the next sibling. With root (1) holding group (2) holding a
    // download (3), NodeOf(3) checks 1, descends to 2, descends to 3 and returns it. Returns
    // nullptr when no node carries the id.
    HTREEITEM NodeOf(int itemId, HTREEITEM from = nullptr) const {
        for (HTREEITEM node = from ? m_tree.GetChildItem(from) : m_tree.GetRootItem(); node;
             node = m_tree.GetNextSiblingItem(node)) {
            // Item data is read as a 64-bit unsigned value, so the id is widened before comparing.
            // The tests use item ids as the tree's item data throughout.
            if (m_tree.GetItemData(node) == static_cast<uint64_t>(itemId)) return node;
            // A match deeper in this node's subtree wins over any later sibling, which keeps the
            // search in tree order.
            if (HTREEITEM below = NodeOf(itemId, node)) return below;
        }
        return nullptr;
    }
    // Gives a parameter of an item a value as the property pane does when the user types it.
    void Type(int itemId, int paramId, const CString& value) {
        const HTREEITEM node = NodeOf(itemId);
        // A fatal assertion in a void helper returns only from the helper. gtest keeps running the
        // calling test, which then fails on its own later checks.
        ASSERT_NE(node, nullptr);
        // The editor's selection is moved to the node first, as a click would, so the change lands
        // on the item the editor holds as shown.
        m_editor->Select(node);
        mq::vigilets::CTaskGridModel grid;
        // The grid is built afresh from the model's current item on each call, so a value typed by
        // an earlier call is in place for the next.
        grid.Build(*m_model.GetTaskItems().Find(itemId), m_model, 87, false);
        // Binds the grid to this item id and node. ApplyChange then hands the value to the editor,
        // which is what marks the vigilet modified in the title test.
        grid.SetShownItem(itemId, node);
        grid.ApplyChange(*m_editor, paramId, value);
    }
    // The parameters of the vigilet or template file as it stands, read without variables.
    static CString FileValue(const std::string& path, int taskType, int paramId) {
        CTaskDataMap items;
        if (!CTaskBase::LoadVigiletFile(CString(path), items)) return u"<unreadable>";
        const CTaskData* item = CTaskBase::FindItemByType(taskType, items);
        const CParamData* param = item ? item->FindParam(paramId) : nullptr;
        return param ? param->m_strValue : CString(u"<none>");
    }
};

// Runs the same new-vigilet checks twice, with the error-group setting off and then on.
TEST_F(EditorModel, NewWithAndWithoutTheErrorGroup) {
    for (bool errorGroup : {false, true}) {
        // Model and tree are emptied and Reset follows the setting change. Every test here uses
        // this order before a new setting is to apply.
        m_model.ClearTaskItems();
        m_tree.DeleteAllItems();
        m_settings.addErrorGroup = errorGroup;
        Reset();
        ASSERT_TRUE(m_editor->OnNew());
        const HTREEITEM root = m_tree.GetRootItem();
        EXPECT_EQ(m_editor->GetRootNode(), root);
        EXPECT_EQ(m_tree.GetSelectedItem(), root);
        EXPECT_TRUE(m_tree.IsItemExpanded(root));
        EXPECT_TRUE(m_editor->GetFocusOnOpen());
        if (!errorGroup) {
            EXPECT_EQ(m_tree.GetCount(), 1u);
            continue;
        }
        ASSERT_EQ(Children(root), (std::vector<std::string>{"Error group"}));
        // The root takes id 1, so the error group made with it is item 2, the id the editor
        // reports and the node carries.
        EXPECT_EQ(m_editor->GetErrorGroupId(), 2);
        EXPECT_EQ(m_tree.GetItemData(Child(root, 0)), 2u);
        EXPECT_EQ(m_tree.GetItemImage(Child(root, 0)), 5);
        // Column 2 of the root's only child, the error group, holds its one line of description.
        EXPECT_EQ(Children(root, 2),
                  (std::vector<std::string>{"Run this group if any task isn't successfully executed."}));
        EXPECT_EQ(m_model.GetTaskItems().Find(2)->m_nType, TASK_TYPE_ERROR_GROUP);
    }
}

// Every selection the commands make is told to the windows, with the selected item taken, so
// that the property pane follows it as it follows a click.
TEST_F(EditorModel, TheCommandsTellTheirSelections) {
    // At each selection the editor reports, this records the node then selected in the tree and
    // the item id the editor calls selected, so a mismatch between the two shows in the pair.
    std::vector<std::pair<HTREEITEM, int>> told;
    m_seams.onSelection = [&] { told.emplace_back(m_tree.GetSelectedItem(), m_editor->GetSelectedItemId()); };
    // Gives a null node and -2 while nothing has been reported yet, so an editor that never
    // reports fails the comparison instead of reading the back of an empty vector.
    auto lastTold = [&] { return told.empty() ? std::make_pair(HTREEITEM(nullptr), -2) : told.back(); };
    ASSERT_TRUE(m_editor->OnNew());
    // OnNew selects the root, whose item id is 1.
    EXPECT_EQ(lastTold(), std::make_pair(m_tree.GetRootItem(), 1));
    const HTREEITEM root = m_tree.GetRootItem();
    const HTREEITEM download = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, root);
    // Adding selects and reports the new node. Its id is read from the tree's data.
    EXPECT_EQ(lastTold(), std::make_pair(download, static_cast<int>(m_tree.GetItemData(download))));
    m_editor->OnCopyProperties();
    m_editor->Select(root);
    // Pasting with the root selected puts the copy first among the root's children, ahead of the
    // download it came from, which the next lines rely on.
    m_editor->OnPasteProperties();
    const HTREEITEM pasted = m_tree.GetChildItem(root);
    ASSERT_NE(pasted, download);
    EXPECT_EQ(lastTold(), std::make_pair(pasted, static_cast<int>(m_tree.GetItemData(pasted))));
}

TEST_F(EditorModel, ANewVigiletsNameFileAndDefaults) {
    // A file already named after the default vigilet makes the editor take the first free numbered
    // file name, "New vigilet_0001", while the tree still shows the plain name.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(Folder() + "New vigilet.ql_vigilet", "x"));
    ASSERT_TRUE(m_editor->OnNew());
    EXPECT_EQ(m_tree.GetItemText(m_tree.GetRootItem(), 0).ToUtf8(), "New vigilet");
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8(), Folder() + "New vigilet_0001.ql_vigilet");
    EXPECT_EQ(Value(1, PARAM_ID_END_DATE).ToUtf8(), "It's not used");
    EXPECT_EQ(Value(1, PARAM_ID_PRIORITY).ToUtf8(), "Normal");
    EXPECT_EQ(Value(1, PARAM_ID_REPEAT_PERIOD).ToUtf8(), "Once only");
    EXPECT_EQ(Value(1, PARAM_ID_ERROR_PROCESSING).ToUtf8(), "Stop vigilet execution");
    EXPECT_EQ(Value(1, PARAM_ID_LOGGING_TYPE).ToUtf8(), "Don't save messages");
    const std::string id = Value(1, PARAM_ID_VIGILET_ID).ToUtf8();
    // 38 characters opening with a brace: a 36-character GUID inside braces.
    EXPECT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), '{');
    // The vigilet stays new until its first save, as the saving test below shows.
    EXPECT_TRUE(m_editor->IsNewVigilet());

    m_model.ClearTaskItems();
    m_tree.DeleteAllItems();
    // The name and author now come from the settings. No file of that name is in the folder, so
    // the file name takes no number.
    m_settings.defaultTaskName = u"Daily";
    m_settings.authorName = u"Ann";
    Reset();
    ASSERT_TRUE(m_editor->OnNew());
    EXPECT_EQ(Value(1, PARAM_ID_NAME).ToUtf8(), "Daily");
    EXPECT_EQ(Value(1, PARAM_ID_AUTHOR).ToUtf8(), "Ann");
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8(), Folder() + "Daily.ql_vigilet");
}

TEST_F(EditorModel, AddingPutsItemsInsideGroupsOrAtTheEndAndNumbersDownloads) {
    ASSERT_TRUE(m_editor->OnNew());
    const HTREEITEM root = m_tree.GetRootItem();
    const HTREEITEM group = Add(TASK_TYPE_GROUP, root);
    // The seam's pickedInGroup is false while the only target so far was the root, and turns true
    // once a download is added to the group.
    EXPECT_FALSE(m_seams.pickedInGroup);
    EXPECT_EQ(m_tree.GetItemText(group, 0).ToUtf8(), "New group");
    EXPECT_EQ(m_tree.GetItemImage(group), 4);
    const HTREEITEM inGroup = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, group);
    EXPECT_TRUE(m_seams.pickedInGroup);
    EXPECT_EQ(m_tree.GetParentItem(inGroup), group);
    // With a child of the group as target, the new item goes beside that child in the same group,
    // not under it.
    const HTREEITEM sibling = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, inGroup);
    EXPECT_EQ(m_tree.GetParentItem(sibling), group) << "beside the selected child";
    const HTREEITEM top = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, root);
    EXPECT_EQ(m_tree.GetParentItem(top), root);
    // Download names are numbered across the whole vigilet in the order of adding, not per parent.
    // The two in the group took 001 and 002, so the one at the root is 003.
    EXPECT_EQ(Children(root), (std::vector<std::string>{"New group", "Download web page 003"}));
    EXPECT_EQ(Children(group), (std::vector<std::string>{"Download web page 001", "Download web page 002"}));
    EXPECT_EQ(Value(static_cast<int>(m_tree.GetItemData(top)), PARAM_ID_NAME).ToUtf8(), "Download web page 003");
    EXPECT_EQ(m_tree.GetItemImage(top), 9) << "the plug-in's icon appended for each item";
    EXPECT_EQ(m_tree.GetSelectedItem(), top);
    // Each of the three downloads built one web plug-in object and freed it again, so built and
    // freed stay equal.
    EXPECT_EQ(m_web.built, 3);
    EXPECT_EQ(m_web.freed, 3);

    const HTREEITEM stop = Add(TASK_TYPE_TERMINATE_VIGILET, root);
    const CTaskData* terminate = m_model.GetTaskItems().Find(static_cast<int>(m_tree.GetItemData(stop)));
    ASSERT_NE(terminate, nullptr);
    // The terminate item gets exactly three parameters, and GetParam counts from 1: the
    // description at 1, the name at 2 and the type at 3.
    ASSERT_EQ(terminate->GetParamCount(), 3);
    const CParamData* description = terminate->GetParam(1);
    EXPECT_EQ(description->m_nId, PARAM_ID_DESCRIPTION);
    EXPECT_EQ(description->m_nType, PARAM_TYPE_MULTILINESTRING);
    EXPECT_EQ(description->m_strName.ToUtf8(), "Description");
    EXPECT_EQ(description->m_nMaxSize, 1024);
    EXPECT_TRUE(description->m_bOpenBeforeSaveAsTemplate);
    EXPECT_FALSE(description->m_bEditable);
    EXPECT_EQ(description->m_strGroupName.ToUtf8(), "Main");
    const CParamData* name = terminate->GetParam(2);
    EXPECT_EQ(name->m_nId, PARAM_ID_NAME);
    // The name is hidden, holds the item's title and sits in the System group, unlike the
    // description in Main.
    EXPECT_TRUE(name->m_bHidden);
    EXPECT_EQ(name->m_strValue.ToUtf8(), "Terminate vigilet");
    EXPECT_EQ(name->m_strGroupName.ToUtf8(), "System");
    EXPECT_EQ(terminate->GetParam(3)->m_nId, PARAM_ID_TYPE);
    EXPECT_EQ(m_tree.GetItemImage(stop), 6);

    // A type whose plug-in offers no list: nothing added.
    const size_t count = m_tree.GetCount();
    Add(TASK_TYPE_SAVE_SNAPSHOT, root);
    EXPECT_EQ(m_tree.GetCount(), count);
}

// SaveVigilet returns -1 when it refuses, 1 when it saves and 2 when the write fails, as the cases
// below show.
TEST_F(EditorModel, SaveRefusesBadDownloadNamesAndAMissingVigiletAndReportsAFailedWrite) {
    // With no vigilet open, the save is refused without any message.
    EXPECT_EQ(m_editor->SaveVigilet(), -1) << "no vigilet";
    EXPECT_TRUE(m_seams.messages.empty());

    ASSERT_TRUE(m_editor->OnNew());
    const HTREEITEM a = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, m_tree.GetRootItem());
    const HTREEITEM b = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, m_tree.GetRootItem());
    const int idA = static_cast<int>(m_tree.GetItemData(a)), idB = static_cast<int>(m_tree.GetItemData(b));
    // Two refusals: an empty name beside a named download, and two downloads of one name. Each
    // gives exactly message 573 and writes no file.
    for (const auto& [nameA, nameB] : {std::pair<const char16_t*, const char16_t*>{u"", u"x"}, {u"same", u"same"}}) {
        m_model.GetTaskItems().Find(idA)->FindParam(PARAM_ID_NAME)->SetValue(nameA);
        m_model.GetTaskItems().Find(idB)->FindParam(PARAM_ID_NAME)->SetValue(nameB);
        m_seams.messages.clear();
        EXPECT_EQ(m_editor->SaveVigilet(), -1);
        EXPECT_EQ(m_seams.messages, (std::vector<std::string>{"573"}));
        EXPECT_FALSE(mq::fs::Exists(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8()));
    }
    // Distinct names from here on, so the save gets past the name check to the write.
    m_model.GetTaskItems().Find(idB)->FindParam(PARAM_ID_NAME)->SetValue(u"other");

    // A regular file where the vigilets folder should be.
    m_model.GetTaskItems()
        .Find(1)
        ->FindParam(PARAM_ID_VIGILET_FILENAME)
        ->SetValue(CString(m_root + "/plain/v.ql_vigilet"));
    ASSERT_TRUE(mq::fs::WriteFileAtomic(m_root + "/plain", "x"));
    m_seams.messages.clear();
    // One Yes is queued for whatever question the save asks on the way.
    m_seams.answers = {IDYES};
    // The failed write returns 2 and ends with message 425, and the editor does not count the
    // vigilet as saved.
    EXPECT_EQ(m_editor->SaveVigilet(), 2);
    EXPECT_EQ(m_seams.messages.back(), "425");
    EXPECT_FALSE(m_editor->HasSaved());
}

// A vigilet made from a template is new: its author is the user's, and the template's only while
// the user has set none; a vigilet file keeps its own, even an empty one.
TEST_F(EditorModel, AVigiletFromATemplateTakesTheAuthorSetting) {
    // Each case writes one file, then opens it under the given author setting. The contents are
    // built the same way every time; only the extension and the author in the file differ, and the
    // author shown follows the extension as the table records.
    const struct {
        const char* file;
        const char16_t* author;  // in the file
        const char16_t* setting;
        const char* shown;
    } cases[] = {
        {"web.ql_template", u"", u"Ann", "Ann"},
        {"signed.ql_template", u"Bob", u"Ann", "Ann"},
        {"signed.ql_template", u"Bob", u"", "Bob"},
        {"kept.ql_vigilet", u"", u"Ann", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = m_root + "/" + c.file;
        {
            // The mutex is declared before the CTaskBase that takes it, so it is destroyed after
            // it. The inner block ends both before the editor opens the file.
            std::mutex lock;
            CTaskBase maker(lock);
            maker.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
            // Builds the global item, id 1, with the case's author and the written path as its
            // file name.
            maker.CreateGlobalParametersItem(1, u"Prices", u"", c.author, u"01/02/2024 10:00:00", u"It's not used",
                                             u"Normal", u"Once only", CString(path), u"Stop vigilet execution",
                                             u"Don't save messages");
            ASSERT_TRUE(CTaskBase::SaveVigiletFile(CString(path), maker.GetTaskItems()));
        }
        m_model.ClearTaskItems();
        m_tree.DeleteAllItems();
        // Model and tree are emptied and Reset follows the setting, so each open starts with no
        // vigilet.
        m_settings.authorName = c.setting;
        Reset();
        ASSERT_TRUE(m_editor->OpenVigiletFile(CString(path)));
        EXPECT_EQ(Value(1, PARAM_ID_AUTHOR).ToUtf8(), c.shown);
    }
}

TEST_F(EditorModel, SavingANewVigiletWritesItsFileAndListAndKeepsTheFileAfterARename) {
    ASSERT_TRUE(m_editor->OnNew());
    // The first save returns 1 with the single message 424 and writes the file under the default
    // name.
    EXPECT_EQ(m_editor->SaveVigilet(), 1);
    EXPECT_EQ(m_seams.messages, (std::vector<std::string>{"424"}));
    const std::string file = Folder() + "New vigilet.ql_vigilet";
    EXPECT_EQ(m_editor->GetSavedPath().ToUtf8(), file);
    EXPECT_TRUE(mq::fs::Exists(file));
    // The vigilet list file now names the new file.
    EXPECT_NE(ReadFileText(m_settings.listPath.ToUtf8()).find("New vigilet.ql_vigilet"), std::string::npos);
    EXPECT_FALSE(m_editor->IsNewVigilet()) << "after the first save the vigilet has its file";
    // An empty result is expected. The save after it still leaves one list entry, so a rename
    // after the first save does not make the vigilet a second one.
    EXPECT_TRUE(m_editor->RenameNewVigiletFile(u"Renamed").IsEmpty());
    EXPECT_EQ(m_editor->SaveVigilet(), 1);
    EXPECT_EQ(m_model.GetVigiletCount(), 1) << "one file, one entry";
}

// Ids as added: root 1, first download 2, group 3, its children 4 and 5, and the last terminate
// item 6.
TEST_F(EditorModel, MovesBeepWithoutANeighbourAndCarryChildren) {
    ASSERT_TRUE(m_editor->OnNew());
    const HTREEITEM root = m_tree.GetRootItem();
    const HTREEITEM first = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, root);
    const HTREEITEM group = Add(TASK_TYPE_GROUP, root);
    Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, group);
    Add(TASK_TYPE_TERMINATE_VIGILET, group);
    m_tree.Expand(group, true);
    const HTREEITEM last = Add(TASK_TYPE_TERMINATE_VIGILET, root);

    // The first child cannot move up, nor the last one down. Each attempt beeps and changes
    // nothing, hence two beeps.
    m_editor->Select(first);
    m_editor->OnMoveUp();
    m_editor->Select(last);
    m_editor->OnMoveDown();
    EXPECT_EQ(m_seams.beeps, 2);

    m_editor->Select(group);
    m_editor->OnMoveUp();
    EXPECT_EQ(Children(root), (std::vector<std::string>{"New group", "Download web page 001", "Terminate vigilet"}));
    EXPECT_EQ(m_tree.GetSelectedItem(), group) << "Up keeps the selection";
    // Column 1 shows item ids: the group's children keep 004 and 005 through the move, and the
    // group stays expanded.
    EXPECT_EQ(Children(group, 1), (std::vector<std::string>{"004", "005"})) << "children and ids kept";
    EXPECT_TRUE(m_tree.IsItemExpanded(group));
    m_editor->OnMoveDown();
    // The node is read back from the selection rather than reusing `group`, and the checks below
    // go through it.
    const HTREEITEM moved = m_tree.GetSelectedItem();
    EXPECT_EQ(m_tree.GetItemText(moved, 0).ToUtf8(), "New group") << "Down selects the moved node";
    // The group is back between the download (002) and the terminate item (006).
    EXPECT_EQ(Children(root, 1), (std::vector<std::string>{"002", "003", "006"}));
    EXPECT_EQ(Children(moved), (std::vector<std::string>{"Download web page 002", "Terminate vigilet"}));
    // The two successful moves add no beep.
    EXPECT_EQ(m_seams.beeps, 2);
}

TEST_F(EditorModel, RemovingTheRootLeavesNoVigilet) {
    m_settings.addErrorGroup = true;
    Reset();
    ASSERT_TRUE(m_editor->OnNew());
    // The first removal is answered No: message 414 is shown, and the root and its error group
    // both stay.
    m_seams.answers = {IDNO};
    m_editor->OnRemoveItem();
    EXPECT_EQ(m_seams.messages.back(), "414");
    EXPECT_EQ(m_tree.GetCount(), 2u) << "No keeps it";
    m_seams.answers = {IDYES};
    // Answered Yes, the root goes with all beneath it. The model holds no items, the grid is
    // cleared once and the error-group id returns to -1.
    m_editor->OnRemoveItem();
    EXPECT_EQ(m_tree.GetCount(), 0u);
    EXPECT_EQ(m_model.GetTaskItemCount(), 0);
    EXPECT_EQ(m_seams.gridCleared, 1);
    EXPECT_EQ(m_editor->GetErrorGroupId(), -1);
    // With no vigilet, only New and Open are offered, and a save is refused.
    const mq::vigilets::CEditorCommands c = m_editor->GetCommands();
    EXPECT_TRUE(c.newVigilet && c.open);
    EXPECT_FALSE(c.addTask || c.copy || c.paste || c.remove || c.moveUp || c.moveDown || c.save);
    EXPECT_EQ(m_editor->SaveVigilet(), -1);
}

// Ids: root 1, group 2, download 3, so the pasted copy becomes 4.
TEST_F(EditorModel, PasteCopiesUnderANewNumberAndNothingOnceTheItemIsGone) {
    ASSERT_TRUE(m_editor->OnNew());
    const HTREEITEM root = m_tree.GetRootItem();
    const HTREEITEM group = Add(TASK_TYPE_GROUP, root);
    const HTREEITEM item = Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, root);
    m_editor->Select(item);
    EXPECT_TRUE(m_editor->GetCommands().copy);
    m_editor->OnCopyProperties();
    m_editor->Select(group);
    EXPECT_TRUE(m_editor->GetCommands().paste);
    m_editor->OnPasteProperties();
    const HTREEITEM pasted = m_tree.GetChildItem(group);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(m_tree.GetSelectedItem(), pasted);
    EXPECT_EQ(m_tree.GetItemText(pasted, 1).ToUtf8(), "004");
    // The copy keeps the name of the item it was copied from, with no new download number.
    EXPECT_EQ(Value(4, PARAM_ID_NAME).ToUtf8(), "Download web page 001");

    // The clipboard's item removed, its id given out again to a group: nothing is pasted.
    m_editor->Select(pasted);
    // Copying the pasted item and then removing it empties the clipboard at once.
    m_editor->OnCopyProperties();
    m_seams.answers = {IDYES};
    m_editor->OnRemoveItem();
    EXPECT_FALSE(m_editor->IsClipboardFull());
    // The next item added takes id 4 again. The paste below must not bring back the removed copy
    // under that id, so the node count stays.
    const HTREEITEM reused = Add(TASK_TYPE_GROUP, root);
    EXPECT_EQ(m_tree.GetItemData(reused), 4u);
    m_editor->Select(group);
    const size_t count = m_tree.GetCount();
    m_editor->OnPasteProperties();
    EXPECT_EQ(m_tree.GetCount(), count);
}

TEST_F(EditorModel, OpeningATemplateFillsItsVariablesAndGivesAFreshFile) {
    const std::string templ = m_root + "/Webpage.ql_template";
    ASSERT_TRUE(mq::fs::WriteFileAtomic(
        templ,
        "<Task ver=\"1.0.7.100\"><TaskItem type=\"Global parameters\" id=\"1\">"
        "<Param name=\"Name\" id=\"1\" type=\"string\" value=\"%url%\" />"
        "<Param name=\"Description\" id=\"2\" type=\"multilinestring\" value=\"%results_path% %vigilets_path%\" />"
        "<Param name=\"Vigilet filename\" id=\"6\" type=\"filename\" value=\"%vigilets_path%\" />"
        "<Param name=\"Id\" id=\"34\" type=\"string\" value=\"%id%\" /></TaskItem>"
        "<TaskItem type=\"Download web page\" id=\"2\"><Param name=\"Name\" id=\"1\" type=\"string\" value=\"Page\" />"
        "<Param name=\"Page elements\" id=\"46\" "
        "type=\"pageelementsource\" value=\"%monitoring_elements%\" /></TaskItem></Task>"));
    // A file already at example.org.ql_vigilet makes the name built from %url% take the number
    // _0001.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(Folder() + "example.org.ql_vigilet", "taken"));
    // The variables are set before the file is opened and are filled in as it loads.
    m_editor->SetNewVigilet(true);
    m_editor->SetTemplateVariable(u"%url%", u"example.org");
    m_editor->SetTemplateVariable(u"%results_path%", u"/r/");
    m_editor->SetTemplateVariable(u"%vigilets_path%", m_settings.vigiletsFolder);
    m_editor->SetTemplateVariable(u"%id%", u"{GUID}");
    m_editor->SetTemplateVariable(u"%monitoring_elements%", u"<MonitoringItems />");
    ASSERT_TRUE(m_editor->OpenVigiletFile(CString(templ)));
    // After opening the template, the vigilet is no longer new, although it was marked new before.
    EXPECT_FALSE(m_editor->IsNewVigilet());
    EXPECT_EQ(Value(1, PARAM_ID_NAME).ToUtf8(), "example.org");
    // %results_path% became "/r/" and %vigilets_path% the vigilets folder setting, which is the
    // text Folder() gives here.
    EXPECT_EQ(Value(1, PARAM_ID_DESCRIPTION).ToUtf8(), "/r/ " + Folder());
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_ID).ToUtf8(), "{GUID}");
    EXPECT_EQ(Value(2, PARAM_ID_PAGE_ELEMENTS).ToUtf8(), "<MonitoringItems />");
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8(), Folder() + "example.org_0001.ql_vigilet");
    EXPECT_EQ(m_editor->SaveVigilet(), 1);
    // A closing quote follows example.org only where it is a whole attribute value, so finding
    // none shows no filled value was written into the template.
    EXPECT_EQ(ReadFileText(templ).find("example.org\""), std::string::npos) << "the template is not overwritten";

    // A vigilet file keeps the path it was opened from.
    m_model.ClearTaskItems();
    // Tree and model are emptied and the editor Reset before the vigilet just saved is opened.
    m_tree.DeleteAllItems();
    Reset();
    const std::string vigilet = Folder() + "example.org_0001.ql_vigilet";
    ASSERT_TRUE(m_editor->OpenVigiletFile(CString(vigilet)));
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8(), vigilet);
    // The vouched path is that same file.
    EXPECT_EQ(m_editor->GetVouchedPath().ToUtf8(), vigilet);
}

// "Open..." on a template, the page's address typed, saved; again for another page: two vigilets,
// each with an Id of its own and no template variable left anywhere, named after their pages and
// signed by the user. The template stays as it was.
TEST_F(EditorModel, VigiletsMadeFromOneTemplateGetIdsOfTheirOwnAndNoVariables) {
    const std::string templ = WriteHourlyTemplate();
    const std::string original = ReadFileText(templ);
    m_settings.authorName = u"Ann";
    Reset();
    ASSERT_TRUE(m_editor->OnNew());
    const std::vector<std::string> pages = {"https://shop.example/5", "https://shop.example/7"};
    for (const std::string& page : pages) {
        m_seams.answers = {IDYES};  // the vigilet shown makes way
        // The seam hands the template to OnOpen as the file the dialog picked.
        m_seams.fileToOpen = CString(templ);
        m_editor->OnOpen();
        ASSERT_NE(m_editor->GetRootNode(), nullptr);
        // Only the download's address is typed. The checks below show the name and base address,
        // which also held %url%, take the same value.
        Type(2, PARAM_ID_URL, CString(page));
        m_seams.messages.clear();
        ASSERT_EQ(m_editor->SaveVigilet(), 1) << page;
        EXPECT_EQ(m_seams.messages, (std::vector<std::string>{"424"}));
    }
    // The template is unchanged, byte for byte, after both saves.
    EXPECT_EQ(ReadFileText(templ), original);

    // The list is compared by position, so its entries follow the order of the saves.
    const CTaskList& list = m_model.GetTaskList();
    ASSERT_EQ(list.size(), pages.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string path = list[i].m_strPath.ToUtf8();
        const std::string text = ReadFileText(path);
        SCOPED_TRACE(path);
        EXPECT_EQ(path.find('%'), std::string::npos);
        // rfind at position 0 matches only at the start, so this checks that the path begins with
        // Folder().
        EXPECT_EQ(path.rfind(Folder(), 0), 0u);
        for (const char* variable : {"%url%", "%id%", "%results_path%", "%vigilets_path%"})
            EXPECT_EQ(text.find(variable), std::string::npos) << variable << " in\n" << text;
        // Read from the file itself, the Id is a 38-character braced GUID, and the list entry
        // carries the same one.
        const std::string id = FileValue(path, TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_VIGILET_ID).ToUtf8();
        EXPECT_EQ(id.size(), 38u) << id;
        EXPECT_EQ(id.front(), '{');
        EXPECT_EQ(list[i].m_strId.ToUtf8(), id);
        EXPECT_EQ(FileValue(path, TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_NAME).ToUtf8(), pages[i]);
        EXPECT_EQ(FileValue(path, TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_AUTHOR).ToUtf8(), "Ann");
        EXPECT_EQ(FileValue(path, TASK_TYPE_DOWNLOAD_WEB_PAGE, PARAM_ID_SITE_BASE_URL).ToUtf8(), pages[i]);
        // %results_path% is filled from the snapshots folder setting.
        EXPECT_EQ(FileValue(path, TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_DESCRIPTION).ToUtf8(),
                  "Checks " + pages[i] + " every hour; snapshots in " + m_settings.snapshotsFolder.ToUtf8());
    }
    // Two saves from one template give two different Ids and two different files.
    EXPECT_NE(list[0].m_strId, list[1].m_strId);
    EXPECT_NE(list[0].m_strPath, list[1].m_strPath);
}

// A template opened and saved as a template keeps the variables where it had them, and does not
// join the vigilet list.
TEST_F(EditorModel, ATemplateSavedAsATemplateKeepsItsVariables) {
    const std::string templ = WriteHourlyTemplate();
    // Opened straight from the file, with no template variables given.
    ASSERT_TRUE(m_editor->OpenVigiletFile(CString(templ)));
    const std::string copy = m_root + "/Templates/Hourly copy.ql_template";
    // The repeat period is changed and the file name pointed at a new .ql_template file, so the
    // save writes a template copy.
    Type(1, PARAM_ID_REPEAT_PERIOD, u"Every day");
    Type(1, PARAM_ID_VIGILET_FILENAME, CString(copy));
    ASSERT_EQ(m_editor->SaveVigilet(), 1);
    const struct {
        int type, param;
        const char* value;
    } kept[] = {
        {TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_NAME, "%url%"},
        {TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_DESCRIPTION, "Checks %url% every hour; snapshots in %results_path%"},
        {TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_VIGILET_ID, "%id%"},
        {TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_REPEAT_PERIOD, "Every day"},
        {TASK_TYPE_DOWNLOAD_WEB_PAGE, PARAM_ID_URL, "%url%"},
        {TASK_TYPE_DOWNLOAD_WEB_PAGE, PARAM_ID_SITE_BASE_URL, "%url%"},
    };
    // Each value that held a variable still holds it. Only the repeat period differs from the
    // template.
    for (const auto& k : kept) EXPECT_EQ(FileValue(copy, k.type, k.param).ToUtf8(), k.value) << k.param;
    // No vigilet joined the model's list, and the list file does not name the copy.
    EXPECT_EQ(m_model.GetVigiletCount(), 0);
    EXPECT_EQ(ReadFileText(m_settings.listPath.ToUtf8()).find("Hourly copy"), std::string::npos);
}

// A template whose address nobody gave is not saved as a vigilet: the editor says which value
// still holds the variable and opens it for the address.
TEST_F(EditorModel, AVigiletFromATemplateIsNotSavedWithoutItsAddress) {
    // No variables were given, so %url% stays in the global name and in the download's address.
    ASSERT_TRUE(m_editor->OpenVigiletFile(CString(WriteHourlyTemplate())));
    m_seams.messages.clear();
    EXPECT_EQ(m_editor->SaveVigilet(), -1);
    ASSERT_EQ(m_seams.messages.size(), 1u);
    // The one message names the variable and the download's "Web page (Url)" parameter. The
    // selection moves to the download, id 2, not to the global item, whose name also holds %url%.
    EXPECT_NE(m_seams.messages[0].find("%url%"), std::string::npos) << m_seams.messages[0];
    EXPECT_NE(m_seams.messages[0].find("\"Web page (Url)\""), std::string::npos) << m_seams.messages[0];
    EXPECT_EQ(m_editor->GetSelectedItemId(), 2);
    // Nothing was written: the vigilets folder stays empty and no list file exists.
    std::vector<mq::fs::DirEntry> files;
    mq::fs::ListDirectory(Folder(), files);
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(mq::fs::Exists(m_settings.listPath.ToUtf8()));
}

// A vigilet saved to another file is another vigilet: it gets an Id of its own, and keeps it.
TEST_F(EditorModel, AVigiletSavedToANewFileGetsAnIdOfItsOwn) {
    ASSERT_TRUE(m_editor->OnNew());
    ASSERT_EQ(m_editor->SaveVigilet(), 1);
    // Pointing the file name elsewhere and saving writes a second file with an Id of its own.
    Type(1, PARAM_ID_VIGILET_FILENAME, CString(Folder() + "Copy.ql_vigilet"));
    ASSERT_EQ(m_editor->SaveVigilet(), 1);
    const CString copyId = Value(1, PARAM_ID_VIGILET_ID);
    // A further save to that same file keeps the Id given at the previous save.
    ASSERT_EQ(m_editor->SaveVigilet(), 1);
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_ID), copyId) << "its own file now";
    const CTaskList& list = m_model.GetTaskList();
    // Two list entries, the first file's and then the copy's.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].m_strId, list[1].m_strId);
    EXPECT_EQ(list[1].m_strId, copyId);
    EXPECT_EQ(copyId.GetLength(), 38);
    EXPECT_EQ(FileValue(Folder() + "Copy.ql_vigilet", TASK_TYPE_GLOBAL_PARAMETERS, PARAM_ID_VIGILET_ID), copyId);
}

TEST_F(EditorModel, AnOpenedVigiletIsSavedToItsOwnFileWhateverPathItHolds) {
    // Files that name another place for themselves, in the forms a file-name parameter can take.
    const std::string outside = m_root + "/elsewhere/planted.ql_vigilet";
    const std::string opened = Folder() + "crafted.ql_vigilet";
    // Four forms at the outside path: a file-name type with id 6 under two other names, the usual
    // name with id 60, and a string with id 6.
    const char* const params[] = {
        "<Param name=\"File\" id=\"6\" type=\"filename\" value=\"%s\" />",
        "<Param name=\"VIGILET FILENAME\" id=\"6\" type=\"filename\" value=\"%s\" />",
        "<Param name=\"Vigilet filename\" id=\"60\" type=\"filename\" value=\"%s\" />",
        "<Param name=\"Target\" id=\"6\" type=\"string\" value=\"%s\" />",
    };
    for (const char* param : params) {
        SCOPED_TRACE(param);
        m_model.ClearTaskItems();
        m_tree.DeleteAllItems();
        Reset();
        // The outside folder is made on each pass, so a write there could succeed. The file still
        // being absent shows none took place.
        ASSERT_TRUE(mq::fs::MakeDirectories(m_root + "/elsewhere"));
        char line[256];
        std::snprintf(line, sizeof line, param, outside.c_str());
        const std::string text = std::string(
                                     "<Task ver=\"1.0.7.100\"><TaskItem type=\"Global parameters\" id=\"1\">"
                                     "<Param name=\"Name\" id=\"1\" type=\"string\" value=\"Crafted\" />") +
                                 line + "</TaskItem></Task>";
        ASSERT_TRUE(mq::fs::WriteFileAtomic(opened, text));
        ASSERT_TRUE(m_editor->OpenVigiletFile(CString(opened)));
        // Whatever the file names, after opening, the file-name parameter shows the path it was
        // opened from.
        EXPECT_EQ(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8(), opened);

        m_seams.messages.clear();
        EXPECT_EQ(m_editor->SaveVigilet(), 1);
        EXPECT_EQ(m_seams.messages, (std::vector<std::string>{"424"}));
        EXPECT_FALSE(mq::fs::Exists(outside));
        // The opened file was rewritten, and the list file records that path, not the planted one.
        EXPECT_NE(ReadFileText(opened), text) << "the opened file is the one written";
        const std::string list = ReadFileText(m_root + "/vigilet_list.xml");
        EXPECT_NE(list.find("path=\"" + opened + "\""), std::string::npos) << list;
        EXPECT_EQ(list.find("planted"), std::string::npos) << list;
    }
}

TEST_F(EditorModel, AnotherExistingFileIsWrittenOnlyWhenTheUserAgrees) {
    ASSERT_TRUE(m_editor->OnNew());
    const std::string other = Folder() + "other.ql_vigilet";
    // A file with other content already in the folder stands in the vigilet's way.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(other, "keep"));
    m_model.GetTaskItems().Find(1)->FindParam(PARAM_ID_VIGILET_FILENAME)->SetValue(CString(other));
    m_seams.answers = {IDNO};
    // Answered No, the save is refused after exactly the replace question, and the file keeps its
    // text.
    EXPECT_EQ(m_editor->SaveVigilet(), -1);
    ASSERT_EQ(m_seams.messages.size(), 1u);
    EXPECT_EQ(m_seams.messages[0], "The file " + other + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(ReadFileText(other), "keep");
    m_seams.answers = {IDYES};
    // Answered Yes, the file is overwritten.
    EXPECT_EQ(m_editor->SaveVigilet(), 1);
    EXPECT_NE(ReadFileText(other), "keep");
    EXPECT_EQ(m_editor->SaveVigilet(), 1);
    // Messages are not cleared between the saves. The first save gave the question, the second the
    // question and the saved message, and the third only the saved message: 1 + 2 + 1 = 4.
    EXPECT_EQ(m_seams.messages.size(), 4u) << "its own file now: not asked again";
}

TEST_F(EditorModel, OpenAsksBeforeReplacingAndReportsAFailedLoad) {
    ASSERT_TRUE(m_editor->OnNew());
    // The replace question is answered No: only message 426 is shown and the new vigilet stays.
    m_seams.answers = {IDNO};
    m_seams.fileToOpen = CString(m_root + "/missing.ql_vigilet");
    m_editor->OnOpen();
    EXPECT_EQ(m_seams.messages, (std::vector<std::string>{"426"}));
    EXPECT_EQ(m_tree.GetCount(), 1u);
    m_seams.answers = {IDYES};
    // Answered Yes, the open goes ahead and fails. The message names the file and why, and the
    // tree is left empty, so the vigilet shown is gone too.
    m_editor->OnOpen();
    EXPECT_EQ(m_seams.messages.back(), "The vigilet isn't loaded successfully.\n\nThe file " + m_root +
                                           "/missing.ql_vigilet cannot be read: it does not exist.");
    EXPECT_EQ(m_tree.GetCount(), 0u);
    // The file dialog's filter, as description and pattern pairs split by '|'. The first pattern,
    // *.ql_*, covers both vigilets and templates.
    EXPECT_EQ(m_seams.lastFilter.ToUtf8(),
              "All supported files|*.ql_*|My Quorrel files (*.ql_vigilet)|*.ql_vigilet|My Quorrel template files "
              "(*.ql_template)|*.ql_template|All files (*.*)|*");
}

// A file that does not load is named in the message, with why, whatever is wrong with it.
TEST_F(EditorModel, TheMessageOfAFileThatDoesNotLoadNamesTheFileAndWhy) {
    const struct {
        const char* name;
        const char* text;
        const char* why;
    } cases[] = {
        {"notes.ql_vigilet", "These are my notes, not XML.", "it holds no XML element"},
        {"empty.ql_vigilet", "", "it is empty"},
        {"group.ql_template", "<Task><TaskItem type=\"Group\" id=\"1\" /></Task>",
         "its first TaskItem is not a \"Global parameters\" item"},
    };
    // Each bad file goes through OpenOrTellWhy. It returns false, gives exactly one message with
    // the path and the reason, and leaves no node.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_root + "/" + c.name;
        ASSERT_TRUE(mq::fs::WriteFileAtomic(path, c.text));
        m_seams.messages.clear();
        EXPECT_FALSE(m_editor->OpenOrTellWhy(CString(path)));
        EXPECT_EQ(m_seams.messages, std::vector<std::string>{"The vigilet isn't loaded successfully.\n\nThe file " +
                                                             path + " cannot be read: " + c.why + "."});
        EXPECT_EQ(m_tree.GetCount(), 0u);
    }
}

// Changes not yet saved mark the title, step by step: an item added, moved, pasted or removed and
// a value changed mark it; a save, a new or opened vigilet and removing the vigilet take the mark
// away; a move without a neighbour, a copy, a question answered No, a value given again as it was
// and a refused save leave it as it is.
TEST_F(EditorModel, TheTitleMarksChangesUntilTheyAreSaved) {
    using mq::vigilets::CTaskEditorModel;
    // Title takes only the modified flag and prefixes '*' when it is set.
    EXPECT_EQ(CTaskEditorModel::Title(false).ToUtf8(), "Vigilet Editor");
    EXPECT_EQ(CTaskEditorModel::Title(true).ToUtf8(), "*Vigilet Editor");
    ASSERT_TRUE(m_editor->OnNew());
    EXPECT_FALSE(m_editor->IsModified());
    const HTREEITEM root = m_tree.GetRootItem();
    mq::vigilets::CTaskGridModel grid;
    // Clears any queued answer before saving, so no answer meant for another step is used by the
    // save.
    const auto save = [&](int expected) {
        m_seams.answers.clear();
        EXPECT_EQ(m_editor->SaveVigilet(), expected);
    };
    // The steps run in order and share the tree, the grid and the selection, and each relies on
    // what earlier steps left. For example, the pasted copy is still selected when "the copy
    // removed" runs.
    const struct {
        const char* step;
        std::function<void()> act;
        bool modified;
    } steps[] = {
        {"the name given as it was",
         [&] {
             // The first step builds the grid on the root item, and the second step reuses it.
             grid.Build(*m_editor->GetRootItem(), m_model, 87, false);
             grid.SetShownItem(1, root);
             grid.ApplyChange(*m_editor, PARAM_ID_NAME, u"New vigilet");
         },
         false},
        {"the name changed", [&] { grid.ApplyChange(*m_editor, PARAM_ID_NAME, u"Prices"); }, true},
        {"saved", [&] { save(1); }, false},
        {"a group added", [&] { Add(TASK_TYPE_GROUP, root); }, true},
        {"saved", [&] { save(1); }, false},
        {"the only item moved down", [&] { m_editor->OnMoveDown(); }, false},
        {"a download added", [&] { Add(TASK_TYPE_DOWNLOAD_WEB_PAGE, root); }, true},
        {"saved", [&] { save(1); }, false},
        {"the download moved up", [&] { m_editor->OnMoveUp(); }, true},
        {"saved", [&] { save(1); }, false},
        {"the download copied", [&] { m_editor->OnCopyProperties(); }, false},
        {"pasted into the group",
         [&] {
             // The download was moved above the group, so the group is now the root's child at
             // index 1.
             m_editor->Select(Child(root, 1));
             m_editor->OnPasteProperties();
         },
         true},
        {"a save refused: two downloads of one name", [&] { save(-1); }, true},
        {"the copy removed",
         [&] {
             // The paste selected the copy, so the copy is what goes.
             m_seams.answers = {IDYES};
             m_editor->OnRemoveItem();
         },
         true},
        {"saved", [&] { save(1); }, false},
        {"a remove answered No",
         [&] {
             m_seams.answers = {IDNO};
             m_editor->OnRemoveItem();
         },
         false},
        {"the download removed",
         [&] {
             // After the copy's removal, the download is again the root's first child.
             m_editor->Select(Child(root, 0));
             m_seams.answers = {IDYES};
             m_editor->OnRemoveItem();
         },
         true},
        {"the vigilet removed",
         [&] {
             m_editor->Select(root);
             m_seams.answers = {IDYES};
             m_editor->OnRemoveItem();
         },
         false},
        {"the saved vigilet opened, then changed",
         [&] {
             // The first save after the name change wrote Prices.ql_vigilet, so the file followed
             // the name while the vigilet was new. Opening the file clears the mark, and adding a
             // group sets it again.
             ASSERT_TRUE(m_editor->OpenVigiletFile(CString(Folder() + "Prices.ql_vigilet")));
             EXPECT_FALSE(m_editor->IsModified());
             Add(TASK_TYPE_GROUP, m_tree.GetRootItem());
         },
         true},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(m_editor->IsModified(), s.modified) << s.step;
    }
}

TEST_F(EditorModel, SoundFilesThatCannotBePlayedAreReportedWithoutPlaying) {
    ASSERT_TRUE(m_editor->OnNew());
    const HTREEITEM root = m_tree.GetRootItem();
    // The item is built on the model with one sound-file parameter at position 1, then put under
    // the root and selected.
    const int id = m_model.AddTaskItem(TASK_TYPE_PLAY_SOUND);
    m_model.GetTaskItems().Find(id)->AddParam(mq::test::MakeParam(PARAM_ID_SOUND_FILE, PARAM_TYPE_FILENAME, u"File"),
                                              1);
    m_editor->Select(m_model.InsertItemIntoTree(id, root, &m_tree));
    ASSERT_TRUE(mq::fs::MakeDirectories(m_root + "/folder"));
    // A named pipe joins the relative path, the missing file and the folder: four paths, none of
    // them a regular file at an absolute path.
    ASSERT_EQ(mkfifo((m_root + "/fifo").c_str(), 0600), 0);
    for (const std::string& path :
         {std::string("relative.wav"), m_root + "/missing.wav", m_root + "/folder", m_root + "/fifo"}) {
        m_model.GetTaskItems().Find(id)->FindParam(PARAM_ID_SOUND_FILE)->SetValue(CString(path));
        m_seams.messages.clear();
        m_editor->OnTestItem();
        ASSERT_EQ(m_seams.messages.size(), 1u) << path;
        // Only the start of the message is fixed: the text, the path and a newline. The reason
        // after it may vary.
        EXPECT_EQ(m_seams.messages[0].rfind("The sound file can't be played:\n" + path + "\n", 0), 0u)
            << m_seams.messages[0];
    }
    // The play seam never ran for any of the four.
    EXPECT_TRUE(m_seams.played.empty());

    const std::string wav = m_root + "/ding.wav";
    // A file holding only "RIFF" reaches the player seam, which this test makes fail with its own
    // reason.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(wav, "RIFF"));
    m_model.GetTaskItems().Find(id)->FindParam(PARAM_ID_SOUND_FILE)->SetValue(CString(wav));
    m_seams.messages.clear();
    m_seams.playResult = false;
    m_seams.playReason = u"Not available";
    m_editor->OnTestItem();
    EXPECT_EQ(m_seams.played, (std::vector<std::string>{wav}));
    // The player's reason closes the message.
    EXPECT_EQ(m_seams.messages,
              (std::vector<std::string>{"The sound file can't be played:\n" + wav + "\nNot available"}));
}

TEST_F(EditorModel, TestAlertsAreShownWithTheEditorAndClosedWithIt) {
    ASSERT_TRUE(m_editor->OnNew());
    const int id = m_model.AddTaskItem(TASK_TYPE_SHOW_ALERT_WINDOW);
    CTaskData& alert = *m_model.GetTaskItems().Find(id);
    // Only text and icon parameters are given, with no title, and the icon index is 99.
    alert.AddParam(mq::test::MakeParam(PARAM_ID_ALERT_MESSAGE, PARAM_TYPE_STRING, u"Text", u"Changed"), 1);
    alert.AddParam(mq::test::MakeParam(PARAM_ID_ICON, PARAM_TYPE_TASKICON, u"Icon", u"99"), 2);
    m_editor->Select(m_model.InsertItemIntoTree(id, m_tree.GetRootItem(), &m_tree));
    EXPECT_TRUE(m_editor->SelectedItemTestable());
    m_editor->OnTestItem();
    // Testing twice shows two alerts, one per test.
    m_editor->OnTestItem();
    ASSERT_EQ(m_seams.alerts.size(), 2u);
    EXPECT_EQ(m_seams.alerts[0].m_strText.ToUtf8(), "Changed");
    EXPECT_EQ(m_seams.alerts[0].m_strTitle.ToUtf8(), "") << "a missing parameter is empty text";
    EXPECT_EQ(m_seams.alerts[0].m_nIconIndex, -1) << "an index outside the icons shows none";
    EXPECT_TRUE(m_seams.alerts[0].m_strVigiletId.IsEmpty());
    m_editor->CloseAlerts();
    // CloseAlerts closes both by index, in the order they were shown.
    EXPECT_EQ(m_seams.closed, (std::vector<int>{0, 1}));
    m_editor->Select(m_tree.GetRootItem());
    // The root, the global item, offers no test.
    EXPECT_FALSE(m_editor->SelectedItemTestable());
}

}  // namespace
