/*
 * Tests of the archive's page rules: which addresses count as the archive's own pages, how file
 * paths and file URLs convert both ways, what the archived page view lets a navigation do, and
 * what the address box may open. The ArchiveNavigation fixture builds a small archive with one
 * page, a file outside it and a link inside pointing out; Decide sends requests from that page
 * with chosen flags. The tables give each expected answer with the reason beside it.
 */
#include "ArchivePageRules.h"

#include "CommonFunctionsTestHelpers.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace mq::archive;
using mq::ui::CNavigationRequest;
using mq::ui::ENavigationAction;

// Absolute paths, file URLs and view-source of a file URL count as own pages. Other schemes, a
// qlres address inside a file URL, about:blank anywhere in the text, a javascript fragment,
// relative paths and the empty string do not.
TEST(ArchivePageRules, OwnPageUrls) {
    struct Row {
        const char16_t* address;
        bool own;
    } rows[] = {
        {u"/home/u/archive/V/run/page.html", true},
        {u"file:///home/u/archive/V/run/page.html", true},
        {u"FILE:///x", false},  // the test is case-sensitive
        {u"view-source:file:///x", true},
        {u"http://example.com/", false},
        {u"qlres://app/23/459", false},
        {u"file:///qlres:/x", false},
        {u"about:blank", false},
        {u"/x/about:blank", false},
        {u"file:///x#javascript:void(0)", false},
        {u"relative/page.html", false},
        {u"", false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsOwnPageUrl(CString(row.address)), row.own) << CString(row.address).ToUtf8();
}

TEST(ArchivePageRules, FileUrlsRoundTrip) {
    // A space, a literal percent sequence, a non-ASCII letter, ? and # must each be
    // percent-encoded for the URL to decode to the same bytes. So "%41" turns into "%2541" rather
    // than being read back as "A".
    const std::string path = "/tmp/a b/%41/ü?#.html";
    const std::string url = FileUrlFromPath(path);
    EXPECT_EQ(url, "file:///tmp/a%20b/%2541/%C3%BC%3F%23.html");
    EXPECT_EQ(PathFromFileUrl(url), path);
    // Decoding accepts the localhost host and the one-slash form and drops the query and fragment.
    // Another host, an encoded NUL, another scheme or a relative file URL gives no path.
    EXPECT_EQ(PathFromFileUrl("file://localhost/x/y#top"), "/x/y");
    EXPECT_EQ(PathFromFileUrl("file:/x/y?q"), "/x/y");
    EXPECT_FALSE(PathFromFileUrl("file://server/x"));
    EXPECT_FALSE(PathFromFileUrl("file:///x%00y"));
    EXPECT_FALSE(PathFromFileUrl("http://a/x"));
    EXPECT_FALSE(PathFromFileUrl("file:relative"));
}

class ArchiveNavigation : public ::testing::Test {
protected:
    // link.html is a symbolic link inside the run folder to outside/secret.html. Its path text
    // lies inside the archive, yet the tests expect it refused like the outside file.
    void SetUp() override {
        archive = temp.path() + "/archive";
        outside = temp.path() + "/outside";
        mq::fs::MakeDirectories(archive + "/V/run");
        mq::fs::MakeDirectories(outside);
        mqtest::WriteText(archive + "/V/run/page.html", "<p>in</p>");
        mqtest::WriteText(outside + "/secret.html", "<p>out</p>");
        ASSERT_EQ(symlink((outside + "/secret.html").c_str(), (archive + "/V/run/link.html").c_str()), 0);
        folder = CArchiveFolder(CString::FromUtf8(archive));
    }

    // The remaining flags default to false, so a call names only what its case needs.
    ENavigationAction Decide(const std::string& url, bool fromProgram, bool userGesture = false, bool history = false,
                             bool redirect = false, bool newWindow = false) const {
        CNavigationRequest request;
        request.url = url;
        // The request always starts from the result's page, so rows differ only in target and
        // flags.
        request.currentUrl = FileUrlFromPath(archive + "/V/run/page.html");
        request.fromProgram = fromProgram;
        request.userGesture = userGesture;
        request.historyLoad = history;
        request.redirect = redirect;
        request.newWindow = newWindow;
        return DecideArchiveNavigation(request, folder);
    }

    mqtest::TempDir temp;
    std::string archive;
    std::string outside;
    CArchiveFolder folder;
};

// A file inside the archive needs the program or a user gesture; a meta refresh gets neither.
// qlres needs the program. http and https need the program or a gesture. Every other scheme is
// ignored.
TEST_F(ArchiveNavigation, OnlyFilesInsideTheArchiveAndAddressesTheUserAskedFor) {
    const std::string page = FileUrlFromPath(archive + "/V/run/page.html");
    const auto A = ENavigationAction::Allow;
    const auto I = ENavigationAction::Ignore;
    struct Row {
        std::string url;
        bool fromProgram;
        bool userGesture;
        ENavigationAction expected;
        const char* what;
    } rows[] = {
        {page, true, false, A, "the result's file"},
        {page + "#part", false, true, A, "a link inside the page"},
        {page, false, false, I, "the file by a meta refresh"},
        {FileUrlFromPath(outside + "/secret.html"), true, false, I, "a file outside"},
        {FileUrlFromPath(archive + "/V/run/link.html"), true, false, I, "a link inside pointing out"},
        {FileUrlFromPath(archive + "/V/run/../../../outside/secret.html"), false, true, I, "dot-dot out"},
        {FileUrlFromPath(archive + "/V/run/missing.html"), true, false, I, "a missing file"},
        {FileUrlFromPath(archive + "/V/run"), true, false, I, "a folder"},
        {"javascript:alert(1)", false, true, I, "javascript:"},
        {"data:text/html,<b>x</b>", false, true, I, "data:"},
        {"ftp://example.com/", false, true, I, "ftp:"},
        {"about:blank", false, true, I, "about:blank from a page"},
        {"qlres://app/23/459", true, false, A, "the program's page"},
        {"qlres://app/23/459", false, true, I, "the program's page from a link"},
        {"http://example.com/", false, true, A, "http by the user"},
        {"https://example.com/", true, false, A, "the address box"},
        {"http://127.0.0.1:1/", false, false, I, "http by a meta refresh"},
    };
    for (const Row& row : rows) EXPECT_EQ(Decide(row.url, row.fromProgram, row.userGesture), row.expected) << row.what;

    // Back and Forward and a server redirect reach a web address without a gesture, but a redirect
    // to a file is still ignored. A new window opens in the view only when the user asked for it.
    EXPECT_EQ(Decide("http://example.com/", false, false, true), A) << "Back and Forward";
    EXPECT_EQ(Decide("https://example.com/x", false, false, false, true), A) << "a server redirect";
    EXPECT_EQ(Decide(page, false, false, false, true), I) << "a redirect to a file";
    EXPECT_EQ(Decide("http://example.com/", false, true, false, false, true), ENavigationAction::OpenInView)
        << "a new window the user asked for opens in the view";
    EXPECT_EQ(Decide("http://example.com/", false, false, false, false, true), I) << "a page's own window";
}

TEST_F(ArchiveNavigation, AddressBoxOpensArchiveFilesAndWebAddressesOnly) {
    const std::string page = archive + "/V/run/page.html";
    // Paths and file URLs inside the archive come back as file URLs, with surrounding spaces
    // trimmed. Web addresses pass unchanged, and anything else comes back as the empty string.
    EXPECT_EQ(ArchiveGoTarget(CString::FromUtf8(page), folder), FileUrlFromPath(page));
    EXPECT_EQ(ArchiveGoTarget(CString::FromUtf8("  " + FileUrlFromPath(page) + " "), folder), FileUrlFromPath(page));
    EXPECT_EQ(ArchiveGoTarget(CString(u"https://example.com/a"), folder), "https://example.com/a");
    for (const std::string& refused :
         {outside + "/secret.html", archive + "/V/run/link.html", FileUrlFromPath(outside + "/secret.html"),
          std::string("javascript:void(0)"), std::string("about:blank"), std::string("ftp://x/"),
          std::string("page.html"), std::string()})
        EXPECT_EQ(ArchiveGoTarget(CString::FromUtf8(refused), folder), "") << refused;

    // No archive folder: no file at all, until it is made.
    const CArchiveFolder later(CString::FromUtf8(temp.path() + "/later"));
    // The folder is missing when `later` is built, so its file is refused. Once the folder and
    // file are made, the same object accepts it, so the check happens at each call.
    EXPECT_EQ(ArchiveGoTarget(CString::FromUtf8(temp.path() + "/later/V/r/p.html"), later), "");
    mq::fs::MakeDirectories(temp.path() + "/later/V/r");
    mqtest::WriteText(temp.path() + "/later/V/r/p.html", "<p>made</p>");
    EXPECT_EQ(ArchiveGoTarget(CString::FromUtf8(temp.path() + "/later/V/r/p.html"), later),
              FileUrlFromPath(temp.path() + "/later/V/r/p.html"));
}
