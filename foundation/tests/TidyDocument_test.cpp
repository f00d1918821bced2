// The page processor's libtidy document: what libtidy makes of a page does not depend on whose
// allocator it uses, and the memory budget holds for blocks of every size.
#include "TidyDocument.h"
#include "CommonFunctionsTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The page as libtidy cleans and prints it with the program's options, in `doc`.
std::string Cleaned(TidyDoc doc, const std::string& page) {
    EXPECT_TRUE(mq::SetTidyOptions(doc));
    TidyBuffer errors;
    tidyBufInit(&errors);
    tidySetErrorBuffer(doc, &errors);
    std::string text;
    if (tidyParseString(doc, page.c_str()) >= 0 && tidyCleanAndRepair(doc) >= 0) {
        TidyBuffer out;
        tidyBufInit(&out);
        if (tidySaveBuffer(doc, &out) >= 0 && out.bp) text.assign(reinterpret_cast<const char*>(out.bp), out.size);
        tidyBufFree(&out);
    }
    tidyBufFree(&errors);
    return text;
}

std::string WithOwnAllocator(const std::string& page) {
    CTidyDocument document;
    EXPECT_TRUE(document);
    return Cleaned(document.Get(), page);
}

std::string WithLibtidysAllocator(const std::string& page) {
    TidyDoc doc = tidyCreate();
    std::string text = Cleaned(doc, page);
    tidyRelease(doc);
    return text;
}

std::string Repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

TEST(TidyDocumentTest, PagesComeOutAsWithLibtidysOwnAllocator) {
    // Blocks of every size libtidy asks for, and blocks that grow from small to large and back:
    // long attribute values and texts, many attributes, deep and wide trees, a growing lexer.
    std::vector<std::pair<std::string, std::string>> pages = {
        {"long values", "<html><head><title>" + std::string(300, 't') + "</title></head><body><p class=\"" +
                            std::string(255, 'a') + "\" id=\"" + std::string(257, 'b') + "\">" +
                            std::string(100000, 'x') + "</p></body></html>"},
        {"many attributes",
         "<html><body>" + Repeat("<a href=\"/p\" title=\"t\" rel=\"r\" class=\"c\">l</a> ", 3000) + "</body></html>"},
        {"nesting",
         "<html><body>" + Repeat("<div><span>", 300) + "deep" + Repeat("</span></div>", 300) + "</body></html>"},
        {"broken markup", "<html><body><table><tr><td>a<p>b<td>c</table><b><i>x</b></i><p>" +
                              Repeat("<li>item &amp unknown &nbsp; entity", 500) + "</body></html>"},
        {"sizes around a class",
         [] {
             std::string page = "<html><body>";
             for (int n = 1; n < 600; ++n)
                 page += "<p title=\"" + std::string(static_cast<size_t>(n), 'v') + "\">" +
                         std::string(static_cast<size_t>(n), 'w') + "</p>";
             return page + "</body></html>";
         }()},
    };
    const std::filesystem::path folder = "/usr/share/doc/libxslt1-dev";
    for (const auto& path : mqtest::HtmlPagesIn(folder, true))
        pages.emplace_back(path.string(), mqtest::ReadText(path));

    for (const auto& [what, page] : pages) {
        const std::string own = WithOwnAllocator(page);
        const std::string libtidys = WithLibtidysAllocator(page);
        EXPECT_FALSE(own.empty()) << what;
        EXPECT_TRUE(own == libtidys) << what << ": the pages differ at byte "
                                     << std::mismatch(own.begin(), own.end(), libtidys.begin(), libtidys.end()).first -
                                            own.begin();
    }
}

TEST(TidyDocumentTest, TheMemoryBudgetHoldsForSmallAndLargeBlocks) {
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"small blocks", "<html><body>" + Repeat("<b>x</b>", 200000) + "</body></html>"},
        {"large blocks", "<html><body><p>" + std::string(4 * 1024 * 1024, 'x') + "</p></body></html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTidyDocument document;
        document.SetLimits(1024 * 1024, nullptr);
        TidyDoc doc = document.Get();
        ASSERT_TRUE(doc);
        ASSERT_TRUE(mq::SetTidyOptions(doc));
        bool abandoned = false;
        try {
            tidyParseString(doc, c.page.c_str());
        } catch (const mq::TidyAbandoned& reason) {
            abandoned = reason.reason == mq::TidyAbandoned::OverMemory;
        }
        EXPECT_TRUE(abandoned);
        EXPECT_FALSE(document);  // unusable from then on; its memory is freed when it goes

        // The same page within a budget that holds it.
        CTidyDocument roomy;
        ASSERT_TRUE(roomy);
        EXPECT_FALSE(Cleaned(roomy.Get(), c.page).empty());
    }
}

}  // namespace
