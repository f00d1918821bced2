/*
 * Tests that element text pieces and markup still act as independent values, even when they view a
 * run of a shared list of pieces or a slice of a shared page. Appending to a record or a copy
 * changes no shared list and no other record. Runs or slices that fall outside their source come
 * out empty or are cut to fit it.
 */
#include "ElementText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each call builds a new shared list of three name-value pairs, so a test can drop its only
// reference to one.
std::shared_ptr<const std::vector<CStringPair>> ThreePieces() {
    return std::make_shared<const std::vector<CStringPair>>(
        std::vector<CStringPair>{{u"one", u"1-1"}, {u"two", u"1-2"}, {u"three", u"1-3"}});
}

// Records sharing one list of pieces are still values: adding to one changes no other, nor the list.
TEST(ElementTextTest, PiecesInASharedListAreValues) {
    const auto list = ThreePieces();
    CElementText outer;
    outer.m_Pieces = CElementTextPieces::InList(list, 0, 3);
    CElementText inner;
    // InList takes the half-open run from index 1 up to 2, so this record holds only "two".
    inner.m_Pieces = CElementTextPieces::InList(list, 1, 2);
    CElementText copy = inner;

    ASSERT_EQ(inner.m_Pieces.size(), 1u);
    EXPECT_EQ(inner.m_Pieces.front(), CStringPair(u"two", u"1-2"));

    copy.m_Pieces.emplace_back(CString(u"four"), CString(u"1-4"));
    inner.m_Pieces.push_back(CStringPair(u"five", u"1-5"));
    EXPECT_EQ(copy.m_Pieces, CElementTextPieces({{u"two", u"1-2"}, {u"four", u"1-4"}}));
    EXPECT_EQ(inner.m_Pieces, CElementTextPieces({{u"two", u"1-2"}, {u"five", u"1-5"}}));
    EXPECT_EQ(outer.m_Pieces, CElementTextPieces(*list));
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[2], CStringPair(u"three", u"1-3"));

    // A record that held the last reference to a list still adds to a copy of its own.
    auto dropped = ThreePieces();
    CElementTextPieces last = CElementTextPieces::InList(dropped, 0, 3);
    // After the reset the record holds the last reference, and the next emplace_back must still
    // keep the three earlier pieces ahead of the new one.
    dropped.reset();
    last.emplace_back(CString(u"four"), CString(u"1-4"));
    EXPECT_EQ(last, CElementTextPieces({{u"one", u"1-1"}, {u"two", u"1-2"}, {u"three", u"1-3"}, {u"four", u"1-4"}}));

    // A list of a record's own is copied with the record, and clearing leaves nothing.
    CElementTextPieces own(std::vector<CStringPair>{{u"a", u"1"}});
    own.emplace_back(CString(u"b"), CString(u"2"));
    CElementTextPieces ownCopy = own;
    ownCopy.emplace_back(CString(u"c"), CString(u"3"));
    EXPECT_EQ(own, CElementTextPieces({{u"a", u"1"}, {u"b", u"2"}}));
    EXPECT_EQ(ownCopy.size(), 3u);
    own.clear();
    EXPECT_TRUE(own.empty());
}

TEST(ElementTextTest, RunsOutsideTheListAreEmptyOrCut) {
    const auto list = ThreePieces();
    // An empty run, a start at or past the end and a null list all give no pieces. An end past the
    // list is cut to its size, so 2..9 keeps only "three".
    EXPECT_TRUE(CElementTextPieces::InList(list, 2, 2).empty());
    EXPECT_TRUE(CElementTextPieces::InList(list, 3, 1).empty());
    EXPECT_TRUE(CElementTextPieces::InList(nullptr, 0, 1).empty());
    EXPECT_EQ(CElementTextPieces::InList(list, 2, 9).size(), 1u);
}

TEST(ElementTextTest, MarkupReadsBackAsText) {
    const auto page = std::make_shared<const std::string>("<p>Gr\xC3\xB6\xC3\x9F\x65 \xF0\x9F\x98\x80</p>");
    // Offset 3 skips the 3 bytes of "<p>", and a length of size minus 7 also drops the 4 bytes of
    // "</p>", so the view covers only the text between the tags.
    const CElementMarkup inPage = CElementMarkup::InPage(page, 3, page->size() - 7);
    EXPECT_EQ(inPage.ToString(), CString(u"Gr\u00F6\u00DFe \U0001F600"));
    EXPECT_EQ(inPage, CElementMarkup(CString(u"Gr\u00F6\u00DFe \U0001F600")));
    // A length that reaches past the page is cut at the page's end, while a start past the page
    // gives empty markup.
    EXPECT_EQ(CElementMarkup::InPage(page, 3, 1000).Utf8(), std::string_view(*page).substr(3));
    EXPECT_TRUE(CElementMarkup::InPage(page, 1000, 1).IsEmpty());

    CElementMarkup copy = inPage;
    copy.Empty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(inPage.IsEmpty());
    CElementMarkup moved = std::move(copy);
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_TRUE(CElementMarkup(CString()).IsEmpty());
}

}  // namespace
