// What the user picks in the web constructor is what a run finds: every numbered element (mql and
// tag) of the constructor's copy of a page is in the element map of the run's pass over the same
// page, under the same tag, with the flags of the page-elements template.
#include "ConstructorDownload.h"
#include "documentation_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The run's page pass with the template's "Remove from page" for flash and scripts.
constexpr int32_t kRunFlags = 0x16EF | 0x10 | 0x100;

std::vector<std::pair<std::string, std::string>> NumberedElements(const std::string& page) {
    std::vector<std::pair<std::string, std::string>> found;
    static const std::regex tag(R"re(<([A-Za-z][A-Za-z0-9_]*)\b[^>]*?\smql="([^"]+)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
        found.emplace_back((*it)[2].str(), (*it)[1].str());
    return found;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST(ConstructorRunMatch, EveryPickableElementIsInTheRunsMap) {
    const std::string pages[] = {
        "<html><head><title>t</title><script>x()</script></head><body><div id=a class=\"b\">one<p>two <b>three</b>"
        "</p></div><table><tr><td>c</td></tr></table><form><input name=q></form><object></object>"
        "<ul><li>1<li>2</ul></body></html>",
        "<!DOCTYPE html><html><body><div style=\"border:1px solid red\">x<img src=\"img/x.png\">"
        "<a href=\"/o.html\">link</a></div><pre>  a\n  b</pre><p>a &amp; b</p></body></html>",
        bench::DocumentationPage(),
    };
    for (const std::string& source : pages) {
        CWebPageProcessor constructor;
        mq::vigilets::CConstructorDownloadRequest request;
        request.address = u"http://h/d/p.html";
        mq::vigilets::SetUpConstructorProcessor(constructor, request);
        std::string page = source, copy;
        ASSERT_TRUE(constructor.Process(page, copy, mq::vigilets::kConstructorProcessFlags));

        CWebPageProcessor run;
        run.SetImagesFolder(WIM_KEEP, CString(u"images"));
        run.SetBaseUrl(CString(u"http://h/d/p.html"));
        page = source;
        std::string rewritten;
        CElementTextMap map;
        CString head;
        ASSERT_TRUE(run.Process(page, rewritten, kRunFlags, &map, &head));

        const auto elements = NumberedElements(copy);
        ASSERT_FALSE(elements.empty());
        std::set<std::string> missing;
        for (const auto& [mql, tag] : elements) {
            const auto it = map.find(CString::FromUtf8(mql));
            if (it == map.end()) {
                missing.insert(Lower(tag));
                continue;
            }
            EXPECT_EQ(Lower(it->second.m_strTagName.ToUtf8()), Lower(tag)) << mql;
        }
        // The run records no table rows (the picker offers none); every other numbered element is there.
        for (const std::string& tag : missing) EXPECT_EQ(tag, "tr");
    }
}
