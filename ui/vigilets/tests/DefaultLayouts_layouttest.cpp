// The installation's default layout files of the editor's windows and the vigilet list are the windows' own built-in
// layouts written out, byte for byte, and read back as those layouts.
#include "EditorLayouts.h"
#include "FileSystem.h"
#include "TaskConstructorDlg.h"
#include "TaskView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace mq::vigilets;

namespace {

struct CLayoutCase {
    const char16_t* file;
    std::function<std::string()> builtIn;
};

std::string Installed(const char16_t* file) {
    std::string bytes;
    EXPECT_TRUE(mq::fs::ReadFile(std::string(MQ_LAYOUTS_DIR) + "/" + CString(file).ToUtf8(), bytes))
        << CString(file).ToUtf8() << " is missing from the installation's layouts";
    return bytes;
}

TEST(DefaultLayouts, EachInstalledFileIsItsWindowsBuiltInLayout) {
    const CLayoutCase cases[] = {
        {kEditorLayoutFile, [] { return mq::ui::DialogSettingsDocument(EditorDialogLayout()); }},
        {kEditorTreeLayoutFile, [] { return mq::ui::TreeSettingsDocument(EditorTreeColumns()); }},
        {kPickerLayoutFile, [] { return mq::ui::DialogSettingsDocument(PickerDialogLayout()); }},
        {kPickerTreeLayoutFile, [] { return mq::ui::TreeSettingsDocument(PickerTreeColumns()); }},
        {kListLayoutFileName, [] { return mq::ui::ListSettingsDocument(DefaultTaskListLayout()); }},
        {kConstructorLayoutFile, [] { return mq::ui::DialogSettingsDocument(ConstructorDialogLayout()); }},
        {kPagePartsLayoutFile, [] { return mq::ui::DialogSettingsDocument(PagePartsDialogLayout()); }},
        {kItemsListLayoutFile, [] { return mq::ui::ListSettingsDocument(ItemsListLayout()); }},
    };
    for (const CLayoutCase& c : cases) {
        const std::string expected = c.builtIn();
        EXPECT_EQ(Installed(c.file), expected) << CString(c.file).ToUtf8() << " should read:\n" << expected;
    }
}

TEST(DefaultLayouts, TheInstalledFilesReadBackAsTheBuiltInLayouts) {
    mq::ui::CDialogLayoutSettings editor;
    ASSERT_TRUE(mq::ui::ParseDialogSettings(Installed(kEditorLayoutFile), editor));
    EXPECT_TRUE(editor.bEnableResize && editor.bEnableSaveWinParam && editor.bAlwaysCentered && editor.bEnableSplitter);
    EXPECT_EQ(editor.cX, kEditorWidth);
    EXPECT_EQ(editor.cY, kEditorHeight);
    mq::ui::CDialogLayoutSettings picker;
    ASSERT_TRUE(mq::ui::ParseDialogSettings(Installed(kPickerLayoutFile), picker));
    EXPECT_FALSE(picker.bEnableSplitter);
    EXPECT_EQ(picker.cX, kPickerWidth);

    for (const auto& [file, builtIn] : {std::pair{kEditorTreeLayoutFile, EditorTreeColumns()},
                                        std::pair{kPickerTreeLayoutFile, PickerTreeColumns()}}) {
        CColumnInfoList read;
        ASSERT_TRUE(mq::ui::ParseTreeSettings(Installed(file), read));
        ASSERT_EQ(read.size(), builtIn.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].m_nTextId, builtIn[i].m_nTextId);
            EXPECT_EQ(read[i].m_strText, builtIn[i].m_strText);
            EXPECT_EQ(read[i].m_nWidth, builtIn[i].m_nWidth);
        }
    }
}

}  // namespace
