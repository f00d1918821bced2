// The start wizard's decisions: what its pages start with, what Cancel and Finish write and in
// which order, and when Finish keeps the wizard open.
#include "StartWizardModel.h"

#include "ProgramResources.h"
#include "WizardTestKit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace mq::shell;
using mq::test::CFakeActions;
using mq::test::CFakeStore;

namespace {

// CFakeStore records each write as "key=value" in order, with "protected:" before protected
// values; CFakeActions records each folder it makes and fails on the one named in `failing`.
class StartWizardModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key "ShowBallonTooltip" is used as the store spells it.
        store.values = {{"ShowBallonTooltip", "yes"}, {"ProxyEnable", "no"},
                        {"ProxyLogin", "me"},         {"ProxyPassword", "secret"},
                        {"AuthorName", "Ann"},        {"ResultArchivePath", "/home/ann/Snapshots/"},
                        {"VigiletsPath", ""},         {"InstallDemoData", "yes"},
                        {"InstalledDemoData", "no"},  {"ShowStartupWizard", "yes"}};
    }
    CFakeStore store;
    CFakeActions actions;
};

TEST_F(StartWizardModelTest, PagesStartWithTheSettings) {
    CStartWizardModel model(store, actions);
    EXPECT_TRUE(model.settings.showTooltips);
    EXPECT_FALSE(model.settings.useProxy);
    EXPECT_EQ(model.settings.login.ToUtf8(), "me");
    EXPECT_EQ(model.settings.password.ToUtf8(), "secret");
    EXPECT_EQ(model.settings.author.ToUtf8(), "Ann");
    EXPECT_EQ(model.settings.snapshotsFolder.ToUtf8(), "/home/ann/Snapshots/");
    // InstallDemoData "yes" with InstalledDemoData "no" leaves the install choice ticked.
    EXPECT_TRUE(model.install);
    EXPECT_EQ(model.InstallText().ToUtf8(), "I want to install the demonstration data");

    // Installed before: marked, and "No, thanks" chosen.
    store.values["InstalledDemoData"] = "yes";
    // A second model over the changed store shows that InstalledDemoData overrides
    // InstallDemoData.
    CStartWizardModel installed(store, actions);
    EXPECT_FALSE(installed.install);
    EXPECT_EQ(installed.InstallText().ToUtf8(), "I want to install the demonstration data (INSTALLED!)");
    EXPECT_TRUE(store.writes.empty()) << "reading writes nothing";
}

// Both answers are tried; the changed author shows that Cancel drops the page's edits and writes
// only the wizard flag, "no" when the user ticked not to see it again.
TEST_F(StartWizardModelTest, CancelWritesOnlyWhetherTheWizardComesBack) {
    for (bool dontShow : {true, false}) {
        store.writes.clear();
        CStartWizardModel model(store, actions);
        model.settings.author = u"changed";
        model.Cancel(dontShow);
        EXPECT_EQ(store.writes, std::vector<std::string>{dontShow ? "ShowStartupWizard=no" : "ShowStartupWizard=yes"});
    }
}

TEST_F(StartWizardModelTest, FinishWritesTheSettingsInOrder) {
    CStartWizardModel model(store, actions);
    model.settings.useProxy = true;
    model.settings.login = u"proxy user";
    model.settings.vigiletsFolder = u"/home/ann/Vigilets";
    model.install = false;
    // Finish(false) means the wizard shows again, so ShowStartupWizard=yes is written first.
    const CWizardFinish result = model.Finish(false);
    EXPECT_TRUE(result.end);
    EXPECT_TRUE(result.message.IsEmpty());
    // The password is written although unchanged, and both proxy fields go through the protected
    // path.
    EXPECT_EQ(store.writes,
              (std::vector<std::string>{"ShowStartupWizard=yes", "ProxyEnable=yes", "ProxyLogin=protected:proxy user",
                                        "ProxyPassword=protected:secret", "ShowBallonTooltip=yes", "AuthorName=Ann",
                                        "ResultArchivePath=/home/ann/Snapshots/", "VigiletsPath=/home/ann/Vigilets",
                                        "InstallDemoData=no"}));
    // Folders are made snapshots first, then vigilets.
    EXPECT_EQ(actions.made, (std::vector<std::string>{"/home/ann/Snapshots/", "/home/ann/Vigilets"}));
}

TEST_F(StartWizardModelTest, AnInvalidSettingsPageKeepsTheWizardOpenAndWritesNothing) {
    // 256 characters is one over the 255 limit for login and password; "/" plus 261 characters is
    // 262, one over the 261 limit for folders.
    const CString long256(std::u16string(256, u'x'));
    const CString long262(u"/" + std::u16string(261, u'f'));
    const struct Case {
        const char* what;
        void (*change)(CWizardSettings&, const CString&, const CString&);
        const char* message;
    } cases[] = {
        {"login", [](CWizardSettings& s, const CString& l, const CString&) { s.login = l; },
         "Enter no more than 255 characters."},
        {"password", [](CWizardSettings& s, const CString& l, const CString&) { s.password = l; },
         "Enter no more than 255 characters."},
        {"snapshots folder", [](CWizardSettings& s, const CString&, const CString& f) { s.snapshotsFolder = f; },
         "Enter no more than 261 characters."},
        {"vigilets folder", [](CWizardSettings& s, const CString&, const CString& f) { s.vigiletsFolder = f; },
         "Enter no more than 261 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.writes.clear();
        CStartWizardModel model(store, actions);
        // Each case makes exactly one field too long, so the message can be tied to it.
        c.change(model.settings, long256, long262);
        EXPECT_EQ(model.ValidateSettings().ToUtf8(), c.message);
        // Finish returns the same message ValidateSettings gave, together with the page to go back
        // to, and writes nothing.
        const CWizardFinish result = model.Finish(true);
        EXPECT_FALSE(result.end);
        EXPECT_EQ(result.page, kSettingsPage);
        EXPECT_EQ(result.message.ToUtf8(), c.message);
        EXPECT_TRUE(store.writes.empty());
    }
    // 255 characters pass.
    CStartWizardModel model(store, actions);
    // 255 characters is the largest login accepted.
    model.settings.login = CString(std::u16string(255, u'x'));
    EXPECT_TRUE(model.ValidateSettings().IsEmpty());
}

TEST_F(StartWizardModelTest, AFolderThatCannotBeMadeKeepsTheWizardOpen) {
    // The fake refuses to make the snapshots folder; its system error text becomes the second line
    // of the message.
    actions.failing = "/home/ann/Snapshots/";
    CStartWizardModel model(store, actions);
    const CWizardFinish result = model.Finish(false);
    EXPECT_FALSE(result.end);
    EXPECT_EQ(result.page, kSettingsPage);
    EXPECT_EQ(result.message.ToUtf8(), "The folder /home/ann/Snapshots/ cannot be created.\nNot a directory");
    // No write happens, so folders are made before any setting is stored.
    EXPECT_TRUE(store.writes.empty());
}

// The tips choice does not wait for Finish: each call writes ShowBallonTooltip at once.
TEST_F(StartWizardModelTest, TheTipsChoiceIsWrittenAtOnce) {
    CStartWizardModel model(store, actions);
    model.SetShowTooltips(false);
    EXPECT_EQ(store.writes, std::vector<std::string>{"ShowBallonTooltip=no"});
    EXPECT_FALSE(model.TipsEnabled());
}

TEST(StartWizardPages, LinksOpenOnlyTheMakersAddressesThatExist) {
    // The program has no address of its maker: no page shows a link.
    for (int page : {kWelcomePage, kSettingsPage, kDemoPage}) EXPECT_TRUE(WizardLinks(page).empty()) << page;
    CWebLinkAddresses maker;
    maker.home = u"https://maker.example/";
    maker.contact = u"https://maker.example/contact.shtml";
    maker.blog = u"https://maker.example/blog/";
    maker.supportMail = u"mailto:support@maker.example";
    // The settings page never has links; the welcome page has one and the demo page four when all
    // four addresses are set.
    EXPECT_TRUE(WizardLinks(kSettingsPage, maker).empty());
    EXPECT_EQ(WizardLinks(kWelcomePage, maker).size(), 1u);
    EXPECT_EQ(WizardLinks(kDemoPage, maker).size(), 4u);
    // An empty address and one with another scheme are each dropped, taking the demo page from
    // four links to two.
    maker.supportMail = u"";
    maker.blog = u"javascript:alert(1)";
    EXPECT_EQ(WizardLinks(kDemoPage, maker).size(), 2u) << "an empty or foreign address shows no link";
    for (int page : {kWelcomePage, kDemoPage}) {
        const std::vector<CWizardLink> links = WizardLinks(page, maker);
        EXPECT_FALSE(links.empty());
        // Each link and the element that shows it are on the page.
        const auto html = mq::ui::FindProgramResource(
            mq::ui::kResTypeHtml, page == kWelcomePage ? mq::ui::IDR_WIZARD_WELCOME : mq::ui::IDR_WIZARD_SUPPORT);
        ASSERT_TRUE(html);
        for (const CWizardLink& link : links) {
            const std::string address = link.address.ToUtf8();
            EXPECT_TRUE(address.rfind("https://", 0) == 0 || address.rfind("mailto:", 0) == 0) << address;
            for (const char16_t* id : {link.linkId, link.containerId}) {
                // A link is only useful if both its own element and its container carry that id in
                // the page.
                const std::string attribute = "id=\"" + CString(id).ToUtf8() + "\"";
                EXPECT_NE(html->bytes.find(attribute), std::string::npos) << attribute;
            }
        }
    }
}

}  // namespace
