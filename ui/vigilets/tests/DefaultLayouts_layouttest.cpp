// The installation's default layout files of the editor's windows and the vigilet list are the windows' own built-in
// layouts written out, byte for byte, and read back as those layouts; the list's date columns start wide enough for
// their dates in bold.
#include "EditorLayouts.h"
#include "FileSystem.h"
#include "MFCListCtrlEx.h"
#include "TaskConstructorDlg.h"
#include "TaskListModel.h"
#include "TaskView.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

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

// The width of `text` in the toolkit's own font in bold, as the toolkit sets it where no desktop names a font
// ("Sans 10" at 96 dots per inch), measured by the text layout engine without a display.
int BoldWidth(const char* text) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold 10");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    return width;
}

// A running vigilet's row is in bold: at its first width each date column shows the longest of its dates whole in
// bold, beside the run's icon where it has one.
TEST(DefaultLayouts, TheDateColumnsShowABoldDateWholeAtTheirFirstWidths) {
    const struct {
        int column;
        const char* widest;
        bool image;
    } cases[] = {
        {COLUMN_LAST_RUN, "12/31/2026 23:59:59", true},
        {COLUMN_NEXT_RUN, "12/31/2026", false},
        {COLUMN_END_DATE, "12/31/2026", false},
    };
    for (const auto& c : cases) {
        int width = 0;
        for (const CColumnDefault& column : DefaultListColumns())
            if (column.id == c.column) width = column.width;
        // The toolkit's tree view gives a cell its column's width less 4 pixels.
        EXPECT_LE(ListCellWidthFor(BoldWidth(c.widest), c.image) + 4, width)
            << "column " << c.column << " cuts " << c.widest << " (" << BoldWidth(c.widest) << " pixels)";
    }
}

}  // namespace
