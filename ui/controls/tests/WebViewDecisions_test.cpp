/*
 * Checks the web views' decision helpers against fixed inputs and expected outputs. It covers the
 * scheme filter, restricted ports, DecideNavigation's choices, CNavigationOrigin's matching of the
 * view's own loads, CDeferredNavigation's loading-page hold, CCrashRecovery's reload choice,
 * CElementChanges' script, the flag-to-settings mapping and the download file name. Each helper
 * object is driven alone by a fixed order of calls that stands for the events a view reports.
 * Table-driven tests stream each row's input into the failure message, so a failing row names
 * itself.
 */
#include "WebViewDecisions.h"

#include "ProgramResources.h"

#include <gtest/gtest.h>

using namespace mq::ui;

namespace {

ENavigationAction Decide(const std::string& url, const std::string& current = "http://page/", bool fromProgram = false,
                         bool redirect = false, bool newWindow = false, bool windowsAllowed = false) {
    CNavigationRequest request;
    request.url = url;
    request.currentUrl = current;
    request.fromProgram = fromProgram;
    request.redirect = redirect;
    request.newWindow = newWindow;
    return DecideNavigation(request, windowsAllowed);
}

}  // namespace

// The decision rests on the parsed scheme, not a text search. "javascript:" in a query and
// "about:blank" in a path pass, and letter case of the scheme does not matter. A leading space,
// about:blank itself and every scheme but http, https and the program's own are refused.
TEST(WebViewDecisions, FilterDecidesByTheParsedScheme) {
    struct Row {
        const char* url;
        bool allowed;
    } rows[] = {
        {"JavaScript:x", false},
        {"ABOUT:BLANK", false},
        {"about:blank", false},
        {"", false},
        {"file:///etc/passwd", false},
        {"data:text/html,x", false},
        {"ftp://x/", false},
        {"mailto:a@b", false},
        {"  javascript:alert(1)", false},
        {"view-source:http://a/", false},
        {"http://a/?q=javascript:", true},
        {"https://a/about:blank", true},
        {"HTTP://A/", true},
        {"qlres://app/23/459", true},
        {"QLRES://app/23/459", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsFilteredIn(row.url), row.allowed) << row.url;
        // The view's own load passes the same filter, at top level and in frames alike.
        EXPECT_EQ(Decide(row.url, "http://page/", true) == ENavigationAction::Allow, row.allowed) << row.url;
    }
}

TEST(WebViewDecisions, RestrictedPortsAreTheBadPortsOfHttpAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:9/", true},   {"HTTPS://host:25", true},    {"http://user:pw@host:6667/path?x=1:2", true},
        {"http://host:10080#top", true}, {"http://host:8080/", false}, {"http://host/", false},
        {"http://host:9999/a:9", false},  // a colon in the path is no port
        {"http://[::1]/", false},        {"http://[::1]:9/", true},    {"http://host:09/", true},
        {"http://host:/", false},        {"ftp://host:21/", false},  // not an address the views load
        {"qlres://app:9/23/459", false},
    };
    for (const auto& [url, restricted] : cases) EXPECT_EQ(IsRestrictedPortAddress(url), restricted) << url;
}

// A program page loads only as the view's own direct load or through history; a page link, a
// redirect or a new window to it is ignored. Links leaving a program page go outside for web and
// mail addresses and are ignored otherwise.
TEST(WebViewDecisions, ProgramPagesAreTheProgramsOwn) {
    const std::string res = "qlres://app/23/459";
    EXPECT_EQ(Decide(res, "http://page/", true), ENavigationAction::Allow) << "the view's own load";
    EXPECT_EQ(Decide(res, "http://page/", false), ENavigationAction::Ignore) << "a link of a web page";
    EXPECT_EQ(Decide(res, "http://page/", true, true), ENavigationAction::Ignore) << "a redirect to the program's page";
    EXPECT_EQ(Decide(res, "", false, false, true), ENavigationAction::Ignore) << "a new window";
    // Links of the program's own pages open outside, web and mail only.
    EXPECT_EQ(Decide("http://maker.example/", res), ENavigationAction::OpenOutside);
    EXPECT_EQ(Decide("mailto:a@b", res), ENavigationAction::OpenOutside);
    EXPECT_EQ(Decide("file:///etc/passwd", res), ENavigationAction::Ignore);
    EXPECT_EQ(Decide("https://maker.example/", res, false, false, true), ENavigationAction::OpenOutside);
    // Back, Forward and Reload reach the program's pages in the view's history, and leave them.
    CNavigationRequest back;
    back.url = res;
    back.currentUrl = "http://page/";
    back.historyLoad = true;
    EXPECT_EQ(DecideNavigation(back, false), ENavigationAction::Allow);
    back.url = "http://page/";
    back.currentUrl = res;
    EXPECT_EQ(DecideNavigation(back, false), ENavigationAction::Allow);
    back.url = "file:///x";
    EXPECT_EQ(DecideNavigation(back, false), ENavigationAction::Ignore);
    // The loading page hands over to the real page: the view's own load.
    EXPECT_EQ(Decide("http://a/", "qlres://app/23/584", true), ENavigationAction::Allow);
    // A redirect of that load stays allowed.
    EXPECT_EQ(Decide("https://a/", "qlres://app/23/584", true, true), ENavigationAction::Allow);
}

// Without permission a new window's address opens in the view itself, with it outside; the scheme
// filter runs first either way, so file, javascript and ftp are ignored.
TEST(WebViewDecisions, NewWindowsOpenInTheViewUnlessAllowed) {
    EXPECT_EQ(Decide("http://b/", "http://a/", false, false, true), ENavigationAction::OpenInView);
    EXPECT_EQ(Decide("file:///x", "http://a/", false, false, true), ENavigationAction::Ignore);
    EXPECT_EQ(Decide("javascript:x", "http://a/", false, false, true), ENavigationAction::Ignore);
    EXPECT_EQ(Decide("http://b/", "http://a/", false, false, true, true), ENavigationAction::OpenOutside);
    EXPECT_EQ(Decide("ftp://b/", "http://a/", false, false, true, true), ENavigationAction::Ignore);
}

// about:blank passes only for the view's own load with blankAllowed set; a fragment makes it a
// different address, so "about:blank#x" stays ignored.
TEST(WebViewDecisions, BlankOnlyWhenTheViewLoadsItItself) {
    CNavigationRequest request;
    request.url = "about:blank";
    request.fromProgram = true;
    EXPECT_EQ(DecideNavigation(request, false), ENavigationAction::Ignore);
    request.blankAllowed = true;
    EXPECT_EQ(DecideNavigation(request, false), ENavigationAction::Allow);
    request.url = "about:blank#x";
    EXPECT_EQ(DecideNavigation(request, false), ENavigationAction::Ignore);
}

TEST(WebViewDecisions, OriginFollowsTheViewsOwnLoadsAndTheirRedirects) {
    CNavigationOrigin origin;
    EXPECT_FALSE(origin.OnNavigation("http://a/", false, true)) << "a page's script navigation";
    origin.ProgramLoadStarted("http://a");
    EXPECT_FALSE(origin.OnNavigation("http://x/", false, false)) << "a link asked before the load: not the view's";
    EXPECT_TRUE(origin.OnNavigation("http://a/", false, true)) << "the view's load, as the engine writes it";
    EXPECT_TRUE(origin.OnNavigation("http://b/", true, false)) << "its redirect";
    EXPECT_TRUE(origin.IsCurrentFromProgram());
    EXPECT_FALSE(origin.OnNavigation("http://c/", false, false)) << "then a link";
    EXPECT_FALSE(origin.OnNavigation("http://d/", true, false)) << "and the link's redirect";
    EXPECT_FALSE(origin.OnNavigation("http://a/", false, true)) << "one load is taken once";

    // Two loads asked for at once are both the view's, in order.
    origin.ProgramLoadStarted("about:blank");
    origin.ProgramLoadStarted("qlres://app/23/460");
    EXPECT_TRUE(origin.OnNavigation("about:blank", false, true));
    EXPECT_TRUE(origin.OnNavigation("qlres://app/23/460", false, true));
    EXPECT_FALSE(origin.OnNavigation("qlres://app/23/460", false, true));
    // A load superseded before the engine asked about it is passed over.
    origin.ProgramLoadStarted("http://first/");
    origin.ProgramLoadStarted("http://second/");
    EXPECT_TRUE(origin.OnNavigation("http://second/", false, true));
    EXPECT_FALSE(origin.OnNavigation("http://first/", false, true));
    // Stop: nothing asked for is pending.
    origin.ProgramLoadStarted("http://a/");
    origin.DropPending();
    EXPECT_FALSE(origin.OnNavigation("http://a/", false, true));
}

// Start says whether to load at once, show the loading page, or keep it showing. OnLoadingPageDone
// hands over the newest held address once; Drop and any Start answered LoadNow clear it.
TEST(WebViewDecisions, DeferredNavigationKeepsTheNewest) {
    CDeferredNavigation deferred;
    EXPECT_EQ(deferred.Start("http://a/", false, false), CDeferredNavigation::EStart::LoadNow);
    EXPECT_EQ(deferred.Start("http://a/", true, true), CDeferredNavigation::EStart::LoadNow);
    EXPECT_EQ(deferred.Start("qlres://app/23/459", false, true), CDeferredNavigation::EStart::LoadNow);
    EXPECT_EQ(deferred.OnLoadingPageDone(), "");

    EXPECT_EQ(deferred.Start("http://a/", false, true), CDeferredNavigation::EStart::ShowLoadingPage);
    EXPECT_EQ(deferred.Start("http://b/", false, true), CDeferredNavigation::EStart::KeepLoadingPage);
    EXPECT_EQ(deferred.OnLoadingPageDone(), "http://b/");
    EXPECT_EQ(deferred.OnLoadingPageDone(), "") << "taken once";

    EXPECT_EQ(deferred.Start("http://a/", false, true), CDeferredNavigation::EStart::ShowLoadingPage);
    deferred.Drop();
    EXPECT_FALSE(deferred.IsWaiting());
    EXPECT_EQ(deferred.OnLoadingPageDone(), "") << "Stop drops it";

    EXPECT_EQ(deferred.Start("http://a/", false, true), CDeferredNavigation::EStart::ShowLoadingPage);
    EXPECT_EQ(deferred.Start("qlres://app/23/460", false, true), CDeferredNavigation::EStart::LoadNow);
    EXPECT_EQ(deferred.OnLoadingPageDone(), "") << "a direct load replaces the held one";
}

// After a crash of the page's process: the page asked for last (committed or not), or the one
// the user went on to; never without a page, nor more than twice before a load ends.
TEST(WebViewDecisions, ACrashedPageComesBackAsItWasLoaded) {
    CCrashRecovery none;
    EXPECT_FALSE(none.OnCrashed()) << "nothing was loaded";

    // Each call counts as one crash; the string joins the address with whether it is reloaded as
    // the view's own load.
    const auto page = [](CCrashRecovery& recovery) {
        const auto got = recovery.OnCrashed();
        return got ? got->url + (got->fromProgram ? " (own)" : " (page)") : std::string("none");
    };
    CCrashRecovery r;
    r.OnLoadAsked("qlres://app/23/461", true);
    EXPECT_EQ(page(r), "qlres://app/23/461 (own)") << "a crash before the page committed";
    r.OnCommitted("qlres://app/23/461", true);
    r.OnLoadEnded();
    r.OnCommitted("http://a/next", false);
    r.OnLoadEnded();
    EXPECT_EQ(page(r), "http://a/next (page)") << "a link the user followed";
    r.OnLoadAsked("file:///s/page.html", true);
    r.OnCommitted("file:///s/page.html", true);
    r.OnLoadEnded();
    EXPECT_EQ(page(r), "file:///s/page.html (own)");
    r.OnLoadAsked("http://a/start", true);
    r.OnCommitted("http://a/moved", true);
    r.OnLoadEnded();
    EXPECT_EQ(page(r), "http://a/start (own)") << "a redirect of the view's own load comes back as asked";

    // A page that takes every new process down: twice, then the view gives up until a load ends.
    EXPECT_EQ(page(r), "http://a/start (own)");
    EXPECT_EQ(page(r), "none");
    r.OnLoadEnded();
    EXPECT_EQ(page(r), "http://a/start (own)");
}

// Set refuses an empty id and stores nothing. A later Set of the same id replaces the earlier one,
// and kind 1 drops the attribute while kind 0 keeps it. BuildScript emits ids in ascending order,
// so "img" precedes "ver".
TEST(WebViewDecisions, ElementChanges) {
    CElementChanges changes;
    EXPECT_TRUE(changes.BuildScript().empty());
    EXPECT_FALSE(changes.Set(CString(), CString(u"x"), 1, CString()));
    EXPECT_TRUE(changes.IsEmpty());
    EXPECT_TRUE(changes.Set(CString(u"ver"), CString(u"0.9"), 1, CString(u"ignored")));
    EXPECT_TRUE(changes.Set(CString(u"ver"), CString(u"1.0"), 1, CString(u"ignored")));
    EXPECT_TRUE(changes.Set(CString(u"img"), CString(u"qlres://app/10/476"), 0, CString(u"src")));
    ASSERT_EQ(changes.Get().size(), 2u);
    EXPECT_EQ(changes.Get().at(CString(u"ver")).value, CString(u"1.0")) << "the second record of an id stands";
    EXPECT_TRUE(changes.Get().at(CString(u"ver")).attribute.IsEmpty()) << "no attribute for kind 1";
    EXPECT_EQ(changes.Get().at(CString(u"img")).attribute, CString(u"src"));
    const std::string script = changes.BuildScript();
    EXPECT_LT(script.find("\"img\""), script.find("\"ver\"")) << "ascending id order";
    EXPECT_NE(script.find("createTextNode"), std::string::npos);
    EXPECT_NE(script.find("setAttribute"), std::string::npos);
}

TEST(WebViewDecisions, ValuesStayText) {
    CElementChanges changes;
    changes.Set(CString(u"a\"b"), CString(u"\"</script><b>x\u2028\\"), 1, CString());
    const std::string script = changes.BuildScript();
    EXPECT_EQ(script.find("</script>"), std::string::npos) << "no closing tag survives as such";
    EXPECT_NE(script.find(R"("\"<\/script><b>x\u2028\\")"), std::string::npos) << script;
    EXPECT_NE(script.find(R"("a\"b")"), std::string::npos);
    for (const char c : script) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only";
    const std::string replace = BuildReplaceLocationScript("http://a/\");alert(1);//");
    EXPECT_NE(replace.find(R"(var u="http://a/\");alert(1);//";)"), std::string::npos) << replace;
    EXPECT_NE(replace.find("window.location.replace(u);"), std::string::npos) << replace;
}

// Each flags word maps to four settings; the second argument of SettingsFromFlags switches page
// scripts off even where the flags enable them.
TEST(WebViewDecisions, FlagsToSettings) {
    const CWebViewSettings base = SettingsFromFlags(0x10);
    EXPECT_TRUE(base.autoLoadImages);
    EXPECT_TRUE(base.pageScripts);
    EXPECT_TRUE(base.scriptDialogs);
    EXPECT_FALSE(base.blockFrameDocuments);

    const CWebViewSettings browser = SettingsFromFlags(0x00041510);
    EXPECT_TRUE(browser.autoLoadImages);
    EXPECT_TRUE(browser.pageScripts);
    EXPECT_TRUE(browser.blockFrameDocuments);
    EXPECT_TRUE(browser.scriptDialogs);

    const CWebViewSettings stored = SettingsFromFlags(0x40001580);
    EXPECT_FALSE(stored.autoLoadImages);
    EXPECT_FALSE(stored.pageScripts);
    EXPECT_FALSE(stored.scriptDialogs);
    EXPECT_TRUE(stored.blockFrameDocuments);

    EXPECT_FALSE(SettingsFromFlags(0x10, false).pageScripts) << "a view may switch page scripts off";
}

// A suggested name wins; otherwise the last path segment is used, percent-decoded as UTF-8 without
// query or fragment. Slashes (decoded %2F too), control characters and NUL become "_". A name left
// empty or ".." becomes "download".
TEST(DownloadTest, TheOfferedNameIsOneCleanPathComponent) {
    const struct {
        const char* suggested;
        const char* url;
        const char16_t* name;
    } cases[] = {
        {"", "http://127.0.0.1:8080/files/report.zip", u"report.zip"},
        {"", "https://a.example/dl/My%20File%C3%A9.zip?x=1#top", u"My File\u00e9.zip"},
        {"server.zip", "http://a.example/get?id=1", u"server.zip"},
        {"../../.bashrc", "http://a.example/x", u".._.._.bashrc"},
        {"", "http://a.example/a%2F..%2F..%2Fetc%2Fpasswd", u"a_.._.._etc_passwd"},
        {"", "http://a.example/x/..", u"download"},
        {"", "http://a.example/", u"download"},
        {"", "http://a.example", u"download"},
        {"con\x01trol\n.txt", "http://a.example/", u"con_trol_.txt"},
        {"", "http://a.example/%00evil", u"_evil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileName(c.suggested, c.url), CString(c.name)) << c.suggested << " " << c.url;
    // A long name is cut to 255 bytes.
    EXPECT_EQ(DownloadFileName(std::string(300, 'a') + ".zip", "http://a.example/").ToUtf8(), std::string(255, 'a'));

    // The disposition type is matched as a whole token, ignoring case and surrounding spaces, so
    // "attachments", "inline" and an empty value are not attachments.
    for (const auto& [value, attachment] :
         std::vector<std::pair<const char*, bool>>{{"attachment; filename=\"a.zip\"", true},
                                                   {" Attachment ", true},
                                                   {"inline; filename=a.zip", false},
                                                   {"", false},
                                                   {"attachments", false}}) {
        EXPECT_EQ(IsAttachmentDisposition(value), attachment) << value;
    }
}
