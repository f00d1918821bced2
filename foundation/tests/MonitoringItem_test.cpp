/*
 * Tests writing and reading the XML list of monitoring items, and the small helpers on a single
 * item. InitNew draws ids from a counter the caller holds. ParseMonitoringItems renumbers the
 * items it reads and resets that counter, and WriteMonitoringItems produces text that parses back
 * the same. The remaining tests pin the twelve-colour palette, the three-digit numbering, the type
 * texts and what Reset clears.
 */
#include "MonitoringItem.h"

#include <gtest/gtest.h>

namespace {

// InitNew gives the item the next number from `counter`, and then the name is overridden and the
// type text set to the one for MT_BY_UNIQUE_ID.
CMonitoringItem MakeItem(int32_t& counter, const CString& name) {
    CMonitoringItem item;
    item.InitNew(counter);
    item.m_strName = name;
    item.m_strType = CMonitoringItem::TypeToText(MT_BY_UNIQUE_ID);
    return item;
}

TEST(MonitoringItemTest, WriterOutputIsExact) {
    // An empty list is written as a single self-closing root, without the XML declaration.
    EXPECT_EQ(WriteMonitoringItems({}), CString(u"<MonitoringItems />"));

    int32_t counter = 0;
    CMonitoringItem first = MakeItem(counter, CString(u"Price \"A\" & <B>"));
    CPageElementInfo element;
    element.m_strMql = u"1-1-2-5";
    element.m_strId = u"price";
    element.m_strClassName = u"big red";
    element.m_strName = u"p1";
    element.m_strTagName = u"SPAN";
    element.m_strOuterHtml = u"<span id=\"price\">12</span>";
    ASSERT_TRUE(first.AddSubItem(&element));
    // The second InitNew on the same counter makes this item 002, which also gives it the second
    // palette colour, #ff9e1c, seen in the expected text.
    CMonitoringItem second = MakeItem(counter, CString(u"Item 002"));

    const CString text = WriteMonitoringItems({first, second});
    // The expected text ends each line with CRLF and writes the name's quotes, ampersand and angle
    // brackets as entities. An item with no sub-items is still written with one empty SubItem
    // element.
    EXPECT_EQ(text,
              CString(u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n"
                      u"<MonitoringItems>\r\n"
                      u"<MonitoringItem id=\"001\" name=\"Price &quot;A&quot; &amp; &lt;B&gt;\" type=\"By Unique Id\" "
                      u"bgcolor=\"#ffdc68\" bordercolor=\"#c0c0c0\">\r\n"
                      u"<SubItem uniqueid=\"1-1-2-5\" idattr=\"price\" classattr=\"big red\" nameattr=\"p1\" "
                      u"tagname=\"SPAN\" />\r\n"
                      u"</MonitoringItem>\r\n"
                      u"<MonitoringItem id=\"002\" name=\"Item 002\" type=\"By Unique Id\" bgcolor=\"#ff9e1c\" "
                      u"bordercolor=\"#c0c0c0\">\r\n"
                      u"<SubItem />\r\n"
                      u"</MonitoringItem>\r\n"
                      u"</MonitoringItems>"));
}

TEST(MonitoringItemTest, ReadingRenumbersAndRoundTripsTexts) {
    const CString text(
        u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<MonitoringItems>\r\n"
        u"<MonitoringItem id=\"7\" name=\"Quote &quot;&amp;&lt; \u00e9\" type=\"by name HTML attribute\" "
        u"bgcolor=\"#0080ae\" bordercolor=\"#c0c0c0\">\r\n"
        u"<SubItem uniqueid=\"1-1-2-5\" idattr=\"a\" classattr=\"b\" nameattr=\"c\" tagname=\"DIV\" />\r\n"
        u"<SubItem uniqueid=\"12\" idattr=\"\" classattr=\"\" nameattr=\"\" tagname=\"P\" />\r\n"
        u"</MonitoringItem>\r\n"
        u"<MonitoringItem id=\"3\" name=\"two\" type=\"nonsense\" bgcolor=\"#ffdc68\" bordercolor=\"#000000\">\r\n"
        u"<SubItem />\r\n</MonitoringItem>\r\n"
        u"<Other id=\"12\" name=\"three\" type=\"By CLASS html attribute\" bgcolor=\"\" bordercolor=\"\" />\r\n"
        u"</MonitoringItems>");
    CMonitoringItemList items;
    int32_t counter = 99;
    // The counter starts at 99 to show that reading replaces it with the number of items read
    // instead of adding to it.
    ASSERT_TRUE(ParseMonitoringItems(text, items, counter));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(counter, 3);

    auto it = items.begin();
    // The ids in the file (7, 3 and 12) are ignored: items are renumbered 1, 2 and 3 in document
    // order, and the text id is the padded form of that number.
    EXPECT_EQ(it->m_nId, 1);
    EXPECT_EQ(it->m_strId, CString(u"001"));
    EXPECT_EQ(it->m_strName, CString(u"Quote \"&< \u00e9"));
    EXPECT_EQ(it->m_nType, MT_BY_NAME);  // type texts compare ignoring case
    EXPECT_EQ(it->m_clrBackground, RGB(0x00, 0x80, 0xae));
    EXPECT_EQ(it->m_strSubItemCount, CString(u"002"));
    ASSERT_EQ(it->m_SubItems.size(), 2u);
    EXPECT_EQ(it->m_SubItems.front().m_strUniqueId, CString(u"1-1-2-5"));
    EXPECT_EQ(it->m_SubItems.front().m_nUniqueId, 1);  // reading stops at the first "-"
    EXPECT_EQ(it->m_SubItems.front().m_strTagName, CString(u"DIV"));
    EXPECT_EQ(it->m_SubItems.back().m_nUniqueId, 12);

    ++it;
    EXPECT_EQ(it->m_strId, CString(u"002"));
    // A type text that matches no known type reads as MT_UNKNOWN.
    EXPECT_EQ(it->m_nType, MT_UNKNOWN);
    EXPECT_EQ(it->m_strSubItemCount, CString(u"001"));  // "<SubItem />" is one empty sub-item
    ASSERT_EQ(it->m_SubItems.size(), 1u);
    EXPECT_TRUE(it->m_SubItems.front().m_strUniqueId.IsEmpty());
    EXPECT_EQ(it->m_SubItems.front().m_nUniqueId, 0);

    ++it;  // every sibling after the first MonitoringItem counts, whatever its name
    EXPECT_EQ(it->m_strId, CString(u"003"));
    EXPECT_EQ(it->m_nType, MT_BY_CLASS);
    EXPECT_EQ(it->m_strSubItemCount, CString(u"000"));

    // Items picked afterwards continue the numbering.
    CMonitoringItem added;
    // The reading left the counter at 3, so InitNew makes the next item 4 and gives it the default
    // name built from that number.
    added.InitNew(counter);
    EXPECT_EQ(added.m_nId, 4);
    EXPECT_EQ(added.m_strName, CString(u"Item 004"));

    // What is written reads back the same.
    CMonitoringItemList again;
    int32_t againCounter = 0;
    // Writing the items and reading them on a fresh counter checks that escaped names and sub-item
    // attributes survive a round trip.
    ASSERT_TRUE(ParseMonitoringItems(WriteMonitoringItems(items), again, againCounter));
    ASSERT_EQ(again.size(), items.size());
    EXPECT_EQ(again.front().m_strName, items.front().m_strName);
    EXPECT_EQ(again.front().m_SubItems.front().m_strClassAttr, CString(u"b"));
}

TEST(MonitoringItemTest, EmptyAndBrokenDocuments) {
    CMonitoringItemList items;
    int32_t counter = 0;
    CMonitoringItem item;
    item.InitNew(counter);
    items.push_back(item);

    // A broken or empty text leaves list and counter as they were.
    EXPECT_FALSE(ParseMonitoringItems(CString(u"<MonitoringItems><MonitoringItem"), items, counter));
    EXPECT_FALSE(ParseMonitoringItems(CString(), items, counter));
    EXPECT_FALSE(ParseMonitoringItems(CString(u"Don't have monitoring items."), items, counter));
    // Nested deeper than the XML parser can bear: refused, not a crash.
    std::u16string deep = u"<MonitoringItems><MonitoringItem name=\"a > b\"><!-- <x> -->";
    // 100000 unclosed SubItem tags follow an attribute value holding '>' and a comment holding a
    // tag, and the text as a whole must still be refused.
    for (int i = 0; i < 100000; ++i) deep += u"<SubItem>";
    EXPECT_FALSE(ParseMonitoringItems(CString(deep), items, counter));
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(counter, 1);

    // The empty document empties the list and restarts the counter.
    EXPECT_TRUE(ParseMonitoringItems(CString(u"<MonitoringItems />"), items, counter));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(counter, 0);
}

TEST(MonitoringItemTest, PaletteNumbersAndReset) {
    struct Case {
        int32_t id;
        COLORREF background;
    } cases[] = {
        {1, RGB(0xff, 0xdc, 0x68)},  {2, RGB(0xff, 0x9e, 0x1c)},  {3, RGB(0xf6, 0x50, 0x2f)},
        {4, RGB(0xec, 0x4e, 0x3b)},  {5, RGB(0xd5, 0x30, 0x49)},  {6, RGB(0xbf, 0x2f, 0x6c)},
        {7, RGB(0x6a, 0x46, 0x8d)},  {8, RGB(0x00, 0x80, 0xae)},  {9, RGB(0x4b, 0x99, 0x3e)},
        {10, RGB(0x7c, 0xbb, 0x2a)}, {11, RGB(0xcd, 0x67, 0x40)}, {12, RGB(0x8b, 0x4d, 0x45)},
        {13, RGB(0xff, 0xdc, 0x68)}, {25, RGB(0xff, 0xdc, 0x68)},
    };
    // The twelve backgrounds repeat in order, so id 13 (1 + 12) and id 25 (1 + 24) get the same
    // colour as id 1. The border is #c0c0c0 for every id.
    for (const Case& c : cases) {
        CMonitoringItem item;
        item.SetPaletteColors(c.id);
        EXPECT_EQ(item.m_clrBackground, c.background) << c.id;
        EXPECT_EQ(item.m_clrBorder, RGB(0xc0, 0xc0, 0xc0));
    }
    CMonitoringItem item;
    item.m_clrBackground = 42;
    item.SetPaletteColors(0);  // an id below 1 keeps the background
    EXPECT_EQ(item.m_clrBackground, 42u);

    // FormatNumber pads to three digits but keeps every digit of a longer number.
    EXPECT_EQ(CMonitoringItem::FormatNumber(7), CString(u"007"));
    EXPECT_EQ(CMonitoringItem::FormatNumber(1234), CString(u"1234"));
    // A null element is refused rather than added as an empty sub-item.
    EXPECT_FALSE(item.AddSubItem(nullptr));

    // Reset sets the id to -1 and the border to 0, not to the palette grey.
    item.Reset();
    EXPECT_EQ(item.m_nId, -1);
    EXPECT_EQ(item.m_nType, MT_UNKNOWN);
    EXPECT_EQ(item.m_clrBorder, 0u);
    EXPECT_TRUE(item.m_SubItems.empty());

    // Every type from 0 to 3 survives a trip through its text, while a text that only begins like
    // one, such as "By ID", matches none.
    for (int32_t type = 0; type <= 3; ++type)
        EXPECT_EQ(CMonitoringItem::TypeFromText(CMonitoringItem::TypeToText(type)), type);
    EXPECT_EQ(CMonitoringItem::TypeToText(2), CString(u"By ID html attribute"));
    EXPECT_EQ(CMonitoringItem::TypeFromText(CString(u"By ID")), MT_UNKNOWN);
}

}  // namespace
