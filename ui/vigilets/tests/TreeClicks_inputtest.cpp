// Clicks of a real pointer on the column trees of the vigilet editor and the task item picker:
// every row, its top edge included, and its expander answer a click.
#include "ColumnTreeInputKit.h"
#include "EditorWindowKit.h"
#include "GuiTestKit.h"
#include "SelectTaskItemDlg.h"

#include <gtest/gtest.h>

namespace {

using mq::test::ClickTreeAt;
using mq::test::RootExpanderTop;
using mq::test::WaitFor;
using mq::test::WaitForTreeCell;

// The first row collapsed and nothing selected; then a click at the row's top selects it and a
// click at the top of its expander opens it.
void ClickTheFirstRowAtItsTop(CMFCColumnTreeCtrlEx& tree) {
    const HTREEITEM first = tree.GetRootItem();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(tree.ItemHasChildren(first));
    tree.Expand(first, TVE_COLLAPSE);
    tree.SelectItem(nullptr);
    const wxRect cell = WaitForTreeCell(tree, first);
    ASSERT_GT(cell.height, 0);

    ClickTreeAt(tree, wxPoint(cell.x + 10, cell.y + 1));
    EXPECT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == first; }, 20000)) << "the row's top selects it";
    ClickTreeAt(tree, RootExpanderTop(cell));
    EXPECT_TRUE(WaitFor([&] { return tree.IsItemExpanded(first); }, 20000)) << "the expander's top opens it";
}

class TreeClicks : public mq::test::CEditorWindowFixture {};

TEST_F(TreeClicks, TheEditorsFirstItemAnswersAClickAtItsTop) {
    auto* editor = new CTaskEditor(m_lock, m_env);
    editor->SetVigiletList(CString(m_root + "/vigilet_editor_settings.xml"), {}, {}, true, CString());
    ASSERT_TRUE(editor->Create(nullptr));
    editor->Show();
    editor->InitDialog();
    ASSERT_TRUE(WaitFor([&] { return editor->Commands().GetRootNode() != nullptr; }));
    CMFCColumnTreeCtrlEx* tree = editor->GetItemsView()->GetTree();
    ASSERT_NE(tree, nullptr);
    ClickTheFirstRowAtItsTop(*tree);
    // The focused row shows its ring.
    EXPECT_TRUE(WaitFor([&] { return tree->FocusRingsDrawn() > 0; }));
    mq::test::ScreenPicture("editor_tree_focused_row");
    editor->Destroy();
    mq::test::Pump();
}

TEST_F(TreeClicks, ThePickersFirstGroupAnswersAClickAtItsTop) {
    CModuleMap modules;
    auto* picker = new CSelectTaskItemDlg(modules);
    picker->Init(CString(m_root + "/task_settings.xml"), CString(m_root + "/"), false);
    ASSERT_TRUE(picker->Create(nullptr));
    picker->Show();
    picker->InitDialog();
    ClickTheFirstRowAtItsTop(*picker->GetTree());
    picker->Destroy();
    mq::test::Pump();
}

}  // namespace
