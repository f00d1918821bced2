// The web constructor's decisions without a display: items and their text, finding an item by
// an element's number, what a navigation does to the items, edits, markup clean-up, the list's
// order, the bars, the script's messages and the page copy it picks on.
#include "TaskConstructorModel.h"
#include "ConstructorDownload.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace mq::vigilets;

namespace {

// Two items with ids 007 and 009 and CRLF line ends. Reading them renumbers the items from 001, as
// the written text and the cell texts show.
const char16_t* kTwoItems =
    u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<MonitoringItems>\r\n"
    u"<MonitoringItem id=\"007\" name=\"News\" type=\"By Unique Id\" bgcolor=\"#ffdc68\" bordercolor=\"#c0c0c0\">\r\n"
    u"<SubItem uniqueid=\"12\" idattr=\"n\" classattr=\"news\" nameattr=\"\" tagname=\"DIV\" />\r\n"
    u"</MonitoringItem>\r\n"
    u"<MonitoringItem id=\"009\" name=\"Price\" type=\"By ID html attribute\" bgcolor=\"#ff9e1c\" "
    u"bordercolor=\"#c0c0c0\">\r\n"
    u"<SubItem uniqueid=\"40\" idattr=\"p\" classattr=\"\" nameattr=\"x\" tagname=\"SPAN\" />\r\n"
    u"</MonitoringItem>\r\n</MonitoringItems>";

// Every element gets the same id, class and name attributes; only the mql marker and the tag
// differ.
CPageElementInfo Element(const char16_t* mql, const char16_t* tag = u"DIV") {
    CPageElementInfo e;
    e.m_strMql = mql;
    e.m_strTagName = tag;
    e.m_strId = u"i";
    e.m_strClassName = u"c";
    e.m_strName = u"n";
    return e;
}

// A null unique id leaves the item with no sub-item. Each call numbers its item from its own zero
// counter.
CMonitoringItem ItemWith(const char16_t* name, const char16_t* uniqueId) {
    CMonitoringItem item;
    int32_t counter = 0;
    item.InitNew(counter);
    item.m_strName = name;
    if (uniqueId) {
        CPageElementInfo e = Element(uniqueId);
        item.AddSubItem(&e);
    }
    return item;
}

// The sort column and direction are stored for the whole class, so they are reset before and after
// a test. Otherwise a sort in one test would change the next test's picks.
struct SortReset {
    SortReset() { CTaskConstructorModel::ResetStoredSort(); }
    ~SortReset() { CTaskConstructorModel::ResetStoredSort(); }
};

}  // namespace

TEST(ConstructorItems, ReadNumberWriteAndRoundTrip) {
    CTaskConstructorModel model;
    // SetPage both records the address and reads the items. The counter ends at 2 after the two
    // renumbered items.
    model.SetPage(CString(u"http://h/p.html"), CString(kTwoItems));
    ASSERT_EQ(model.Items().size(), 2u);
    EXPECT_EQ(model.GetCounter(), 2);
    EXPECT_EQ(model.Items()[1].m_strType, CString(u"By ID html attribute"));
    // A new item is named after the next counter value, "Item 003".
    EXPECT_EQ(model.NewItem().m_strName, CString(u"Item 003"));

    const CString text = model.WriteItemsXml();
    // The first 56 characters are the XML declaration; the items follow it.
    EXPECT_EQ(text.Left(56), CString(u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>"));
    EXPECT_NE(text.Find(u"<MonitoringItem id=\"001\" name=\"News\""), -1);
    EXPECT_EQ(text.Right(18), CString(u"</MonitoringItems>"));
    CTaskConstructorModel again;
    // Reading the written text and writing it again gives the same text exactly.
    again.LoadItems(text);
    EXPECT_EQ(again.WriteItemsXml(), text);

    CTaskConstructorModel none;
    EXPECT_EQ(none.WriteItemsXml(), CString(u"<MonitoringItems />"));
    EXPECT_EQ(none.GetItemsAddress(), CString());

    // A failed load also drops the items loaded before it and sets the counter back to 0.
    for (const char16_t* bad : {u"<MonitoringItems", u"not xml at all", u"<a><b></a>"}) {
        CTaskConstructorModel m;
        m.LoadItems(CString(kTwoItems));
        EXPECT_FALSE(m.LoadItems(CString(bad)));
        EXPECT_TRUE(m.Items().empty()) << CString(bad).ToUtf8();
        EXPECT_EQ(m.GetCounter(), 0);
    }
}

TEST(ConstructorItems, HostileAttributeValuesRoundTrip) {
    // The values hold quotes, an ampersand, angle brackets, a tab, CR/LF and 10 KiB of text. Each
    // one must come back unchanged through write and read.
    const CString values[] = {CString(u"say \"hi\" & <b>'"), CString(u"tab\there\r\nline"),
                              CString(std::u16string(10 * 1024, u'x'))};
    for (const CString& value : values) {
        CTaskConstructorModel model;
        CMonitoringItem item = model.NewItem();
        item.m_strName = value;
        CPageElementInfo e = Element(u"3");
        e.m_strClassName = value;
        e.m_strId = value;
        e.m_strName = value;
        // The first true marks a new item and the second an accepted edit. The element becomes the
        // item's single sub-item.
        ASSERT_TRUE(model.ApplyEdit(true, true, item, &e));
        CTaskConstructorModel read;
        ASSERT_TRUE(read.LoadItems(model.WriteItemsXml()));
        ASSERT_EQ(read.Items().size(), 1u);
        const CMonitoringSubItem& sub = read.Items()[0].m_SubItems.front();
        EXPECT_EQ(read.Items()[0].m_strName, value);
        EXPECT_EQ(sub.m_strClassAttr, value);
        EXPECT_EQ(sub.m_strIdAttr, value);
        EXPECT_EQ(sub.m_strNameAttr, value);
    }
}

TEST(ConstructorItems, FindItemByMarker) {
    CTaskConstructorModel model;
    model.Items().push_back(ItemWith(u"A", u"5"));
    model.Items().push_back(ItemWith(u"B", u"7"));
    CPageElementInfo second = Element(u"5B");
    // B gets a second sub-item "5B". A "5b" search then meets B's sub-item 1 before C's "5b".
    model.Items()[1].AddSubItem(&second);
    model.Items().push_back(ItemWith(u"C", u"5b"));

    CMonitoringItem found;
    int index = -1, sub = -1;
    EXPECT_TRUE(model.FindItemByMarker(CString(u"5"), &found, &index, &sub));
    EXPECT_EQ(found.m_strName, CString(u"A"));
    EXPECT_EQ(index, 0);
    // The first item in list order wins, and case is ignored, so B is found, not C.
    EXPECT_TRUE(model.FindItemByMarker(CString(u"5b"), &found, &index, &sub));  // first in order, case ignored
    EXPECT_EQ(found.m_strName, CString(u"B"));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(sub, 1);

    CMonitoringItem untouched = ItemWith(u"keep", nullptr);
    int i = 42, s = 43;
    // An empty marker and an unknown one both fail. Neither failure touches the item or the
    // indexes passed in.
    EXPECT_FALSE(model.FindItemByMarker(CString(), &untouched, &i, &s));
    EXPECT_FALSE(model.FindItemByMarker(CString(u"99"), &untouched, &i, &s));
    EXPECT_EQ(untouched.m_strName, CString(u"keep"));
    EXPECT_EQ(i, 42);
    EXPECT_EQ(s, 43);
}

TEST(ConstructorGuard, WhatANavigationDoesToTheItems) {
    struct Case {
        bool items;
        bool initialItems;  // given with SetPage rather than picked on the loaded page
        bool loaded;
        const char16_t* address;
        EGuard expected;
    } cases[] = {
        {false, false, false, u"http://other/", EGuard::Go},   {false, false, true, u"http://other/", EGuard::Drop},
        {true, false, true, u"http://other/", EGuard::Ask},    {true, false, true, u"http://h/p.html", EGuard::Drop},
        {true, false, true, u"HTTP://H/P.HTML", EGuard::Drop}, {true, true, false, u"http://other/", EGuard::Ask},
        {true, true, false, u"http://H/p.html", EGuard::Go},   {true, true, true, u"http://h/p.html", EGuard::Drop},
    };
    for (const Case& c : cases) {
        CTaskConstructorModel model;
        model.SetPage(CString(u"http://h/p.html"), c.initialItems ? CString(kTwoItems) : CString());
        if (c.loaded) {
            // BeginDownload returns a generation number. EndDownload must bring it back along with
            // the address; true marks a successful download.
            const auto generation = model.BeginDownload(CString(u"http://h/p.html"));
            ASSERT_TRUE(generation);
            ASSERT_TRUE(model.EndDownload(*generation, CString(u"http://h/p.html"), true));
        }
        if (c.items && !c.initialItems) {
            CMonitoringItem item = model.NewItem();
            CPageElementInfo e = Element(u"1");
            model.ApplyEdit(true, true, item, &e);
        }
        EXPECT_EQ(model.GuardNavigation(CString(c.address)), c.expected)
            << CString(c.address).ToUtf8() << " items " << c.items << " loaded " << c.loaded;
    }
}

TEST(ConstructorGuard, DownloadsOnePerAddressAndDropsLateAnswers) {
    CTaskConstructorModel model;
    const CString a(u"http://h/a"), b(u"http://h/b");
    const auto first = model.BeginDownload(a);
    ASSERT_TRUE(first);
    // The same address, in another case, while its download is pending starts nothing.
    EXPECT_FALSE(model.BeginDownload(CString(u"HTTP://h/a")));  // a second activation starts nothing
    const auto second = model.BeginDownload(b);                 // another address replaces it
    ASSERT_TRUE(second);
    // The answer for the replaced download is refused.
    EXPECT_FALSE(model.EndDownload(*first, a, true));
    // Dropping the items also forgets the pending download, so its answer is refused as well.
    model.DropItems();
    EXPECT_FALSE(model.EndDownload(*second, b, true));  // a navigation forgot it
    EXPECT_FALSE(model.Tab().loaded);

    const auto third = model.BeginDownload(a);
    ASSERT_TRUE(third);
    // A failed download's answer is accepted. It marks the tab failed, not loaded, and a later
    // BeginDownload for the same address starts again.
    EXPECT_TRUE(model.EndDownload(*third, a, false));
    EXPECT_TRUE(model.Tab().failed);
    EXPECT_FALSE(model.Tab().loaded);
    EXPECT_TRUE(model.BeginDownload(a));  // the next activation tries again
}

TEST(ConstructorEdit, OutcomesOfThePagePartEditor) {
    CTaskConstructorModel model;
    model.SetPage(CString(u"http://h/"), CString(kTwoItems));
    const CPageElementInfo e = Element(u"77", u"P");

    CMonitoringItem fresh = model.NewItem();
    EXPECT_EQ(fresh.m_nId, 3);
    // A cancelled edit returns the number it took, so the next NewItem gets 3 again. The null
    // element below fails and hands its number back too.
    EXPECT_FALSE(model.ApplyEdit(true, false, fresh, &e));  // Cancel: the number goes back
    EXPECT_EQ(model.NewItem().m_nId, 3);
    EXPECT_FALSE(model.ApplyEdit(true, true, fresh, nullptr));  // the element is gone
    fresh = model.NewItem();
    EXPECT_EQ(fresh.m_nId, 3);
    fresh.m_strName = u"Headline";
    // An accepted new item is appended with the element's marker and tag as its sub-item.
    EXPECT_TRUE(model.ApplyEdit(true, true, fresh, &e));
    ASSERT_EQ(model.Items().size(), 3u);
    EXPECT_EQ(model.Items()[2].m_SubItems.front().m_strUniqueId, CString(u"77"));
    EXPECT_EQ(model.Items()[2].m_SubItems.front().m_strTagName, CString(u"P"));

    CMonitoringItem changed = model.Items()[0];
    changed.m_strName = u"Renamed";
    changed.m_clrBackground = 0x123456;
    const CPageElementInfo twelve = Element(u"12");
    // Editing an existing item replaces its fields in place. The count and the counter stay the
    // same.
    EXPECT_TRUE(model.ApplyEdit(false, true, changed, &twelve));
    EXPECT_EQ(model.Items()[0].m_strName, CString(u"Renamed"));
    EXPECT_EQ(model.Items()[0].m_clrBackground, 0x123456u);
    EXPECT_EQ(model.Items().size(), 3u);
    EXPECT_EQ(model.GetCounter(), 3);
}

TEST(ConstructorMarkup, MarkerRemovalAndSourceCut) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"<DIV mql=\"17\" class=news>", u"<DIV  class=news>"},
        {u"<A mql=\"5\" href=\"x.html\">Next</A>", u"<A  href=\"x.html\">Next</A>"},
        {u"<B mql=\"1\"><I mql=\"1-2\">x</I></B>", u"<B ><I >x</I></B>"},
        {u"<DIV mql=\"17 class=news>", u"<DIV mql=\"17 class=news>"},
        {u"<DIV MQL=\"3\">", u"<DIV MQL=\"3\">"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTaskConstructorModel::RemoveMarkers(CString(c.in)), CString(c.out)) << CString(c.in).ToUtf8();

    // A source longer than kMaxShownSource keeps that many characters plus one "…".
    const CString big(std::u16string(kMaxShownSource + 10, u'a'));
    const CString cut = CTaskConstructorModel::CutSource(big);
    EXPECT_EQ(cut.GetLength(), kMaxShownSource + 1);
    EXPECT_EQ(cut.Right(1), CString(u"\u2026"));
    EXPECT_EQ(CTaskConstructorModel::CutSource(CString(u"<b>")), CString(u"<b>"));

    CPageElementInfo e = Element(u"9");
    e.m_strName.Empty();
    // The record's source has its markers removed, and the "<" inside the attribute value is kept.
    // The empty name gives an empty nameAttr.
    const CElementInfoRecord r = CTaskConstructorModel::MakeInfoRecord(e, CString(u"<DIV mql=\"9\" class=\"a<b\">"));
    EXPECT_EQ(r.uniqueId, CString(u"9"));
    EXPECT_EQ(r.nameAttr, CString());
    EXPECT_EQ(r.source, CString(u"<DIV  class=\"a<b\">"));
}

TEST(ConstructorList, TotalStableOrder) {
    SortReset reset;
    struct Case {
        const char16_t* a;
        const char16_t* b;
    } before[] = {{u"9", u"10"}, {u"1-1-2", u"1-1-10"}, {u"1-1-10", u"1-2"}, {u"1", u"1-1"}};
    for (const Case& c : before) {
        EXPECT_LT(CTaskConstructorModel::CompareItems(ItemWith(u"x", c.a), ItemWith(u"x", c.b), kColUniqueId), 0)
            << CString(c.a).ToUtf8() << " < " << CString(c.b).ToUtf8();
        EXPECT_GT(CTaskConstructorModel::CompareItems(ItemWith(u"x", c.b), ItemWith(u"x", c.a), kColUniqueId), 0);
    }

    CTaskConstructorModel model;
    // The null entry makes an item with no unique id. Copying each name into m_strId gives every
    // item its own id.
    for (const char16_t* u : {u"10", u"9", static_cast<const char16_t*>(nullptr), u"1-2", u"9"})
        model.Items().push_back(ItemWith(u, u));
    model.Items()[2].m_strName = u"none-a";
    model.Items().push_back(ItemWith(u"none-b", nullptr));
    for (auto& item : model.Items()) item.m_strId = CString(item.m_strName);

    // Before any sort a pick is appended.
    CMonitoringItem picked = model.NewItem();
    picked.m_strName = u"2";
    const CPageElementInfo two = Element(u"2");
    model.ApplyEdit(true, true, picked, &two);
    EXPECT_EQ(model.Items().back().m_strName, CString(u"2"));

    model.SortItems(kColUniqueId, true);
    std::vector<std::string> order;
    for (const auto& item : model.Items()) order.push_back(item.m_strName.ToUtf8());
    // Items without a unique id come first. The rest follow by numeric unique id, ascending.
    EXPECT_EQ(order, (std::vector<std::string>{"none-a", "none-b", "1-2", "2", "9", "9", "10"}));

    // A pick re-sorts under the stored column and direction.
    picked = model.NewItem();
    picked.m_strName = u"3";
    const CPageElementInfo three = Element(u"3");
    model.ApplyEdit(true, true, picked, &three);
    model.ReSort();
    // The new "3" lands at index 4, between "2" and the first "9", under the stored unique-id
    // column.
    EXPECT_EQ(model.Items()[4].m_strName, CString(u"3"));
    EXPECT_EQ(CTaskConstructorModel::StoredSortColumn(), kColUniqueId);

    // The id column compares as text, so "009" comes before "010".
    model.SortItems(kColId, false);  // "009" < "010" as texts, descending here
    CMonitoringItem a = ItemWith(u"a", u"1"), b = ItemWith(u"b", u"1");
    a.m_strId = u"009";
    b.m_strId = u"010";
    EXPECT_LT(CTaskConstructorModel::CompareItems(a, b, kColId), 0);

    // Duplicating b's sub-item gives it two tags against a's one.
    b.m_SubItems.push_back(b.m_SubItems.front());
    EXPECT_LT(CTaskConstructorModel::CompareItems(a, b, kColTagCount), 0);
    // The tag count is written with three digits.
    EXPECT_EQ(model.GetItemText(0, kColTagCount).GetLength(), 3);
    EXPECT_EQ(CTaskConstructorModel::GetColumnKind(kColTagCount), 2);
    EXPECT_EQ(CTaskConstructorModel::GetColumnKind(kColName), 0);
}

TEST(ConstructorList, CellTexts) {
    CTaskConstructorModel model;
    // The ids read as 001 and 002, and the appended bare item is row 2, with no sub-item.
    model.LoadItems(CString(kTwoItems));
    model.Items().push_back(ItemWith(u"Bare", nullptr));
    const struct {
        int row, column;
        const char16_t* text;
    } cases[] = {
        {0, kColName, u"News"},    {0, kColId, u"001"},       {1, kColType, u"By ID html attribute"},
        {0, kColUniqueId, u"12"},  {0, kColClass, u"news"},   {1, kColNameAttr, u"x"},
        {1, kColIdAttr, u"p"},     {1, kColTagCount, u"001"}, {2, kColUniqueId, u""},
        {2, kColTagCount, u"000"}, {5, kColName, u""},        {0, 999, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.GetItemText(c.row, c.column), CString(c.text)) << c.row << "/" << c.column;
    // "#ffdc68" comes back with its bytes in the reverse order, 0x68dcff. For a row out of range,
    // the second argument is returned.
    EXPECT_EQ(model.GetRowColor(0, 1), 0x68dcffu);
    EXPECT_EQ(model.GetRowColor(9, 1), 1u);
}

TEST(ConstructorBars, WidthAndCommands) {
    EXPECT_EQ(CTaskConstructorModel::AddressBoxWidth(800, 23, 3), 641);
    // With the fourth argument 80, the result is 80 for a 100-wide bar.
    EXPECT_EQ(CTaskConstructorModel::AddressBoxWidth(100, 23, 3, 80), 80);
    EXPECT_TRUE(CTaskConstructorModel::NavigationEnabled(5));
    EXPECT_FALSE(CTaskConstructorModel::NavigationEnabled(6));
    EXPECT_FALSE(CTaskConstructorModel::NavigationEnabled(-1));
    CTaskConstructorModel model;
    EXPECT_FALSE(model.ElementCommandsEnabled());
    model.LoadItems(CString(kTwoItems));
    EXPECT_TRUE(model.ElementCommandsEnabled());
    // Removing from an empty list returns false. With no items, the element commands are off.
    model.RemoveItem(0);
    model.RemoveItem(0);
    EXPECT_FALSE(model.RemoveItem(0));
    EXPECT_FALSE(model.ElementCommandsEnabled());
}

TEST(ConstructorMessages, OnlyTheScriptsKindsWithBoundedFields) {
    // Each element field is a string. The html is JSON-escaped, so the parsed source has plain
    // quotes.
    const std::string element = R"("mql":"4","tag":"DIV","id":"","cls":"a<b","name":"","html":"<div mql=\"4\">")";
    const std::string accepted[] = {
        R"({"kind":"hover","load":1,)" + element + "}",
        R"({"kind":"click","load":1,)" + element + "}",
        R"({"kind":"leave","load":1})",
        R"({"kind":"ready","load":2,"count":10})",
    };
    for (const std::string& m : accepted) EXPECT_TRUE(CTaskConstructorModel::ParseMessage(m)) << m;
    const auto hover = CTaskConstructorModel::ParseMessage(accepted[0]);
    // The fields are taken as written: the "<" in the class survives.
    EXPECT_EQ(hover->element.m_strClassName, CString(u"a<b"));
    EXPECT_EQ(hover->source, CString(u"<div mql=\"4\">"));

    // Rejected: an unknown kind, missing fields, an empty or 100-digit mql, a missing load, an
    // html longer than kMaxHoverSource, a numeric mql, and anything that is not a JSON object.
    const std::string rejected[] = {
        R"({"kind":"run","load":1})",
        R"({"kind":"hover","load":1,"mql":"4","tag":"DIV"})",
        R"({"kind":"click","load":1,"mql":"","tag":"DIV","id":"","cls":"","name":"","html":""})",
        R"({"kind":"hover",)" + element + "}",
        R"({"kind":"click","load":1,"mql":")" + std::string(100, '1') +
            R"(","tag":"DIV","id":"","cls":"","name":"","html":""})",
        R"({"kind":"hover","load":1,"mql":"4","tag":"DIV","id":"","cls":"","name":"","html":")" +
            std::string(CTaskConstructorModel::kMaxHoverSource + 1, 'x') + "\"}",
        R"({"kind":"click","load":1,"mql":4,"tag":"DIV","id":"","cls":"","name":"","html":""})",
        "not json",
        "[1,2]",
        "",
    };
    for (const std::string& m : rejected) EXPECT_FALSE(CTaskConstructorModel::ParseMessage(m)) << m.substr(0, 120);
}

TEST(ConstructorDownload, ProcessorSetUp) {
    CConstructorDownloadRequest request;
    request.address = u"http://h:8080/d/p.html";
    request.useProxy = true;
    request.proxyLogin = u"me";
    request.proxyPassword = u"secret";
    CWebPageProcessor processor;
    SetUpConstructorProcessor(processor, request);
    EXPECT_EQ(processor.m_strGeneratorName, CString(u"My Quorrel"));
    EXPECT_EQ(processor.m_strGeneratorVersion, CString(u"1.0"));
    // The base URL is the address up to and including its last slash, port kept.
    EXPECT_EQ(processor.m_strBaseUrl, CString(u"http://h:8080/d/"));
    EXPECT_EQ(processor.m_nImagesMode, 3);
    EXPECT_TRUE(processor.m_bUseProxy);
    EXPECT_EQ(processor.m_strProxyLogin, CString(u"me"));
    EXPECT_EQ(kConstructorProcessFlags, 0x11D1);
}

TEST(ConstructorDownload, WritesTheNumberedCopyWithABom) {
    char pattern[] = "/tmp/mqconstructorXXXXXX";
    // mkdtemp fills in the X's and makes the folder; the folder is removed at the end.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    CConstructorDownloadRequest request;
    request.address = u"http://h:8080/d/p.html";
    request.tempFolder = CString::FromUtf8(folder);
    // The download callback stands in for the network and returns a UTF-8 body.
    request.download = [](const CDownloadRequest& r) {
        CDownloadReply reply;
        reply.m_bReceived = true;
        reply.m_bIsUtf8 = true;
        reply.m_body =
            "<html><head><title>t</title></head><body><div class=\"a\">x<img src=\"img/x.png\">"
            "<script>alert(1)</script></div></body></html>";
        return reply;
    };
    const CConstructorDownloadResult result = DownloadConstructorPage(request);
    ASSERT_TRUE(result.succeeded);
    // The copy is written into the temp folder under the processor's file name for the address.
    EXPECT_EQ(result.path, request.tempFolder + CWebPageProcessor::MakeFileName(request.address));
    std::string bytes;
    ASSERT_TRUE(mq::fs::ReadFile(result.path.ToUtf8(), bytes));
    // The file starts with the UTF-8 byte order mark.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // The copy carries mql markers, the relative image address made absolute against the base, no
    // script, and the generator name.
    EXPECT_NE(bytes.find("mql=\""), std::string::npos);
    EXPECT_NE(bytes.find("http://h:8080/d/img/x.png"), std::string::npos);
    EXPECT_EQ(bytes.find("<script"), std::string::npos);
    EXPECT_NE(bytes.find("My Quorrel"), std::string::npos);

    // A file where the folder should be, a page nested too deep, a failed download: no copy.
    CConstructorDownloadRequest blocked = request;
    // A plain file named "file" takes the folder's place, so the copy cannot be written.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(folder + "file", "x"));
    blocked.tempFolder = CString::FromUtf8(folder + "file/");
    const CConstructorDownloadResult notWritten = DownloadConstructorPage(blocked);
    EXPECT_FALSE(notWritten.succeeded);
    // The reason begins with the path that failed and contains " could not be written: ".
    EXPECT_EQ(notWritten.reason.ToUtf8().find(folder + "file/"), 0u) << notWritten.reason.ToUtf8();
    EXPECT_NE(notWritten.reason.ToUtf8().find(" could not be written: "), std::string::npos);
    CConstructorDownloadRequest deep = request;
    deep.download = [](const CDownloadRequest&) {
        CDownloadReply reply;
        reply.m_bReceived = true;
        reply.m_bIsUtf8 = true;
        std::string body = "<html><body>";
        // 5000 nested divs make the page fail to process. The result carries a reason but no copy.
        for (int i = 0; i < 5000; ++i) body += "<div>";
        reply.m_body = body;
        return reply;
    };
    const CConstructorDownloadResult tooDeep = DownloadConstructorPage(deep);
    EXPECT_FALSE(tooDeep.succeeded);
    EXPECT_FALSE(tooDeep.reason.IsEmpty());
    // The download's own reason, as a run says it.
    CConstructorDownloadRequest failing = request;
    failing.download = [](const CDownloadRequest& asked) {
        CDownloadReply reply;
        reply.m_strErrorText = asked.m_strUrl + CString(u" is larger than 32 MiB.");
        return reply;
    };
    const CConstructorDownloadResult tooLarge = DownloadConstructorPage(failing);
    EXPECT_FALSE(tooLarge.succeeded);
    // The download's error text becomes the reason unchanged.
    EXPECT_EQ(tooLarge.reason, request.address + CString(u" is larger than 32 MiB."));
    mq::fs::RemoveTree(pattern);
}
