// The update check: versions, the description's sections, and whole checks against an HTTPS
// server on 127.0.0.1 whose certificate is made by the test and trusted through the CA-file seam.
#include "ProgramUpdateInfo.h"

#include "CommonFunctionsTestHelpers.h"
#include "TlsFrontServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

using mq::test::HttpResponse;
using mqtest::TempDir;
using mqtest::W;
using mqtest::WaitFor;
namespace stdfs = std::filesystem;

namespace {

std::string Description(const std::string& version, const std::string& extra = std::string()) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML_DIZ_INFO>\n<Program_Info><Program_Name>My "
           "Quorrel</Program_Name><Program_Version>" +
           version + "</Program_Version></Program_Info>\n" + extra + "</XML_DIZ_INFO>\n";
}

TEST(ProgramUpdateInfoTest, VersionComparison) {
    const struct {
        const char16_t* published;
        bool newer;
    } cases[] = {
        {u"1.0.7.101", true}, {u"1.0.7.100", false}, {u"2.0", true},      {u"1.0.6.200", false},
        {u"", false},         {u"???", false},       {u"1.1", true},      {u"0.9.9.999", false},
        {u"1.0.7", false},    {u"1.0.8", true},      {u"garbage", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProgramUpdateInfo::IsNewerVersion(c.published, u"1.0.7.100"), c.newer)
            << CString(c.published).ToUtf8();
    // Without a version of its own the program never asks.
    EXPECT_FALSE(CProgramUpdateInfo::IsNewerVersion(u"9.0", u"???"));
    EXPECT_FALSE(CProgramUpdateInfo::IsNewerVersion(u"9.0", u""));
}

TEST(ProgramUpdateInfoTest, ParsesTheTwoSections) {
    {
        // Web_Info first; of two children with one name the first counts; a second
        // Program_Info is not read.
        CProgramUpdateInfo info;
        ASSERT_TRUE(info.ParseText(
            "<XML_DIZ_INFO><Web_Info><Application_URLs/><Download_URLs><Primary_Download_URL>https://a/1"
            "</Primary_Download_URL><Primary_Download_URL>https://a/2</Primary_Download_URL></Download_URLs>"
            "</Web_Info><Program_Info><Program_Version>1.0.7.101</Program_Version><Program_Version>9"
            "</Program_Version><Empty/></Program_Info><Program_Info><Program_Name>x</Program_Name></Program_Info>"
            "</XML_DIZ_INFO>"));
        EXPECT_EQ(info.GetValue(u"Program_Version", CProgramUpdateInfo::kProgramInfo), CString(u"1.0.7.101"));
        EXPECT_EQ(info.GetValue(u"Primary_Download_URL", CProgramUpdateInfo::kDownloadUrls), CString(u"https://a/1"));
        EXPECT_EQ(info.GetValue(u"Empty", CProgramUpdateInfo::kProgramInfo), CString());
        EXPECT_EQ(info.GetValue(u"Program_Name", CProgramUpdateInfo::kProgramInfo), CString());
        EXPECT_EQ(info.GetValue(u"Program_Version", 2), CString());
        EXPECT_TRUE(info.IsNewerVersion());
    }
    std::string bomb;
    for (int k = 0; k < 100000; ++k) bomb += "<a>";
    const struct {
        std::string text;
        bool parsed;
    } cases[] = {
        {Description("1.0.7.101"), true},
        {"<XML_DIZ_INFO><Web_Info/></XML_DIZ_INFO>", true},
        {"<XML_DIZ_INFO><Other/></XML_DIZ_INFO>", false},
        {"not xml at all", false},
        {"<XML_DIZ_INFO><Program_Info>", false},
        {"<XML_DIZ_INFO>" + bomb, false},
        {"", false},
    };
    for (const auto& c : cases) {
        CProgramUpdateInfo info;
        EXPECT_EQ(info.ParseText(c.text), c.parsed) << c.text.substr(0, 60);
    }
}

TEST(ProgramUpdateInfoTest, UpdatesPageQuery) {
    EXPECT_EQ(UpdatesPageQuery(u"https://maker.example/updates.shtml"),
              CString(u"https://maker.example/updates.shtml?myquorrel&ver=1_0_7_100"));
    EXPECT_EQ(UpdatesPageQuery(u""), CString());
}

// An HTTPS server, a plain one, and a home with nothing in it: the check must leave it empty.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tls.IsReady()) << "the test server could not start (openssl)";
        stdfs::create_directories(home / "config");
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy"}) unsetenv(name);
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("TMPDIR", (home / "tmp").c_str(), 1);
    }
    void TearDown() override {
        check.Stop(std::chrono::seconds(30));
        unsetenv("TMPDIR");
    }

    CUpdateCheckOptions Options(const std::string& address) const {
        CUpdateCheckOptions options;
        options.descriptionAddress = W(address);
        options.caFile = tls.CertificateFile();
        return options;
    }

    // Starts a check whose posts are queued here, to be run on the test's thread.
    void Start(const CUpdateCheckOptions& options) {
        ASSERT_TRUE(check.Start(
            options,
            [this](std::function<void()> f) {
                std::lock_guard<std::mutex> guard(lock);
                posted.push_back(std::move(f));
            },
            [this] {
                ++asked;
                askedOn = std::this_thread::get_id();
            }));
    }
    bool WaitUntilEnded() {
        return WaitFor([this] { return !check.IsRunning(); }, std::chrono::seconds(90));
    }
    void RunPosted() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> guard(lock);
            run.swap(posted);
        }
        for (auto& f : run) f();
    }

    TempDir certs;
    TempDir home;
    mq::test::TlsFrontServer tls{certs.path()};
    mq::test::CannedHttpServer plain;
    CUpdateCheck check;
    std::mutex lock;
    std::vector<std::function<void()>> posted;
    int asked = 0;
    std::thread::id askedOn;
};

TEST_F(UpdateCheckTest, NewerVersionAsksOnceOnTheGuiThreadAndFetchesNothingElse) {
    tls.Backend().Route(
        "/pad.xml", HttpResponse("200 OK", "Content-Type: text/xml\r\n",
                                 Description("1.0.7.101", "<Web_Info><Download_URLs><Primary_Download_URL>" +
                                                              tls.Url("/setup.run") +
                                                              "</Primary_Download_URL></Download_URLs></Web_Info>\n")));
    Start(Options(tls.Url("/pad.xml")));
    ASSERT_TRUE(WaitUntilEnded());
    EXPECT_EQ(asked, 0) << "the question is asked only on the GUI thread";
    RunPosted();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedOn, std::this_thread::get_id());
    RunPosted();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tls.Backend().Targets(), std::vector<std::string>{"/pad.xml"});
    // Nothing written anywhere in the home.
    for (const auto& entry : stdfs::recursive_directory_iterator(home.path()))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST_F(UpdateCheckTest, NoQuestionWithoutANewerVersionOrAValidDescription) {
    tls.Backend().Route("/same.xml", HttpResponse("200 OK", "", Description("1.0.7.100")));
    tls.Backend().Route("/older.xml", HttpResponse("200 OK", "", Description("1.0.6.200")));
    tls.Backend().Route("/html.xml", HttpResponse("200 OK", "", "<html><body>1.0.7.101</body></html>"));
    tls.Backend().Route(
        "/big.xml",
        HttpResponse("200 OK", "", Description("1.0.7.101", "<Pad>" + std::string(1024 * 1024, 'x') + "</Pad>")));
    tls.Backend().Route("/missing.xml", HttpResponse("404 Not Found", "", "no"));
    for (const char* path : {"/same.xml", "/older.xml", "/html.xml", "/big.xml", "/missing.xml"}) {
        Start(Options(tls.Url(path)));
        ASSERT_TRUE(WaitUntilEnded()) << path;
        RunPosted();
        EXPECT_EQ(asked, 0) << path;
        EXPECT_TRUE(tls.Backend().WasRequested(path)) << path;
    }
}

TEST_F(UpdateCheckTest, HttpAndRedirectsToHttpAreRefused) {
    plain.Route("/pad.xml", HttpResponse("200 OK", "", Description("1.0.7.101")));
    tls.Backend().Route("/moved.xml", HttpResponse("302 Found", "Location: " + plain.Url("/pad.xml") + "\r\n", ""));
    tls.Backend().Route("/untrusted.xml", HttpResponse("200 OK", "", Description("1.0.7.101")));
    Start(Options(plain.Url("/pad.xml")));
    ASSERT_TRUE(WaitUntilEnded());
    Start(Options(tls.Url("/moved.xml")));
    ASSERT_TRUE(WaitUntilEnded());
    RunPosted();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(tls.Backend().WasRequested("/moved.xml"));
    EXPECT_TRUE(plain.Targets().empty());

    // Without the seam the test certificate is not trusted.
    CUpdateCheckOptions untrusted = Options(tls.Url("/untrusted.xml"));
    untrusted.caFile.clear();
    Start(untrusted);
    ASSERT_TRUE(WaitUntilEnded());
    RunPosted();
    EXPECT_EQ(asked, 0);
}

TEST_F(UpdateCheckTest, StopEndsAStalledCheckAndPostsNothing) {
    tls.Backend().Stall("/stall.xml", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<XML_DIZ_INFO>");
    Start(Options(tls.Url("/stall.xml")));
    ASSERT_TRUE(tls.Backend().WaitForRequest("/stall.xml", std::chrono::seconds(60)));
    EXPECT_TRUE(check.IsRunning());
    EXPECT_TRUE(check.Stop(std::chrono::seconds(30)));
    EXPECT_FALSE(check.IsRunning());
    RunPosted();
    EXPECT_EQ(asked, 0);
    // No address: no check at all.
    EXPECT_FALSE(check.Start(CUpdateCheckOptions(), nullptr, nullptr));

    // Not waited for: the check is left to end alone and posts nothing, even with a newer version.
    tls.Backend().Trickle("/slow.xml", "HTTP/1.1 200 OK\r\n", std::chrono::milliseconds(200));
    Start(Options(tls.Url("/slow.xml")));
    ASSERT_TRUE(tls.Backend().WaitForRequest("/slow.xml", std::chrono::seconds(60)));
    // Whether the thread had ended within no wait at all depends on the machine's load; either
    // way the check lets it go and nothing it posts reaches the window.
    check.Stop(std::chrono::milliseconds(0));
    EXPECT_FALSE(check.IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunPosted();
    EXPECT_EQ(asked, 0);
}

TEST_F(UpdateCheckTest, ProxyGetsTheStoredCredentialsAndNoOutputShowsThem) {
    mq::test::CannedHttpServer proxy;
    setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    CUpdateCheckOptions options = Options(tls.Url("/pad.xml"));
    options.useProxy = true;
    options.proxyLogin = u"alice";
    options.proxyPassword = u"s3cret-Pw";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Start(options);
    ASSERT_TRUE(WaitUntilEnded());
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    unsetenv("https_proxy");
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].rfind("CONNECT 127.0.0.1:" + std::to_string(tls.Port()), 0), 0u) << requests[0];
    // "alice:s3cret-Pw" in Base64.
    EXPECT_NE(requests[0].find("Proxy-Authorization: Basic YWxpY2U6czNjcmV0LVB3"), std::string::npos) << requests[0];
    EXPECT_EQ(out.find("s3cret-Pw"), std::string::npos);
    EXPECT_EQ(out.find("YWxpY2U6czNjcmV0LVB3"), std::string::npos);
}

}  // namespace
