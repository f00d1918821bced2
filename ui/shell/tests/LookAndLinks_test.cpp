// The looks and the maker's links as data, and that opening a link never waits for the opener.
#include "LookAndLinks.h"

#include "CommandTable.h"
#include "CommonFunctionsTestHelpers.h"
#include "MakerAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace mq::shell;
using mqtest::TempDir;
using mqtest::WaitFor;
using mqtest::WriteText;
namespace stdfs = std::filesystem;

namespace {

TEST(LookTest, EachCommandHasItsLookAndOthersShowTheDefault) {
    const struct {
        unsigned id;
        CLookDef::Art art;
        uint32_t primary;
    } cases[] = {
        {545, CLookDef::Art::Msw, 0xC2D8F1}, {546, CLookDef::Art::Msw, 0x535353}, {547, CLookDef::Art::Msw, 0xD0D4DD},
        {548, CLookDef::Art::Msw, 0xB4E1E1}, {542, CLookDef::Art::Msw, 0xD4D0C8}, {540, CLookDef::Art::Aui, 0},
    };
    for (const auto& c : cases) {
        const CLookDef& look = LookFor(c.id);
        EXPECT_EQ(look.id, c.id);
        EXPECT_EQ(look.art, c.art) << c.id;
        EXPECT_EQ(look.primary, c.primary) << c.id;
    }
    EXPECT_TRUE(LookFor(549).desktopColours);
    for (unsigned id = kFirstLook; id <= kLastLook; ++id) EXPECT_EQ(LookFor(id).id, id);
    for (unsigned outside : {0u, 539u, 550u, 57607u}) {
        EXPECT_EQ(LookFor(outside).id, 545u) << outside;
        EXPECT_FALSE(IsLookCommand(static_cast<int>(outside)));
    }
    // Menu 200, in its order, naming the project's own schemes.
    std::vector<int> ids;
    for (const CMenuItemDef& item : MenuDef(200)) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<int>{545, 546, 547, 548, 549, 542, 540}));
    for (const CMenuItemDef& item : MenuDef(200)) {
        const std::string text = CString(item.text).ToUtf8();
        for (const char* other : {"Office", "Windows", "Win&dows"}) EXPECT_EQ(text.find(other), std::string::npos);
    }
}

TEST(LinkTest, CommandsOpenTheMakersPages) {
    const CWebLinkAddresses maker = MakerAddresses();
    const struct {
        int command;
        const char* target;
    } cases[] = {
        {508, "https://maker.example/blog/"},
        {588, "https://maker.example/blog/"},
        {517, "https://maker.example/blog/online-help/"},
        {512, "https://maker.example/contact.shtml"},
        {511, "https://maker.example/"},
        {513, "https://templates.maker.example/"},
        {510, "mailto:support@maker.example"},
        {520, "https://maker.example/updates.shtml?myquorrel&ver=1_0_7_100"},
    };
    for (const auto& c : cases) EXPECT_EQ(LinkTarget(c.command, maker).ToUtf8(), c.target) << c.command;
    EXPECT_TRUE(LinkTarget(541, maker).IsEmpty());
}

// What a missing address does: its command is disabled and opens nothing, the caption bar (the
// blog's message) is hidden, the bug report has no recipient, no update check runs.
TEST(LinkTest, EachMissingAddressTakesAwayWhatNeedsIt) {
    const auto without = [](CString CWebLinkAddresses::*field) {
        CWebLinkAddresses maker = MakerAddresses();
        maker.*field = CString();
        return maker;
    };
    const struct {
        const char* name;
        CWebLinkAddresses addresses;
        std::vector<int> disabled;
        bool captionBar;
        const char* recipient;
        bool updateCheck;
    } cases[] = {
        {"every address", MakerAddresses(), {}, true, "support@maker.example", true},
        {"no blog", without(&CWebLinkAddresses::blog), {508, 588}, false, "support@maker.example", true},
        {"no home page", without(&CWebLinkAddresses::home), {511}, true, "support@maker.example", true},
        {"no contact page", without(&CWebLinkAddresses::contact), {512}, true, "support@maker.example", true},
        {"no online help", without(&CWebLinkAddresses::onlineHelp), {517}, true, "support@maker.example", true},
        {"no updates page", without(&CWebLinkAddresses::updates), {520}, true, "support@maker.example", true},
        {"no support mailbox", without(&CWebLinkAddresses::supportMail), {510}, true, "", true},
        {"no program description",
         without(&CWebLinkAddresses::programDescription),
         {},
         true,
         "support@maker.example",
         false},
        {"none", CWebLinkAddresses(), LinkCommands(), false, "", false},
        // The program itself: the project has none of these addresses.
        {"the program's", CWebLinkAddresses::Program(), LinkCommands(), false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int command : LinkCommands()) {
            const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), command) != c.disabled.end();
            EXPECT_EQ(IsLinkCommandEnabled(command, c.addresses), !disabled) << command;
            if (disabled) {
                EXPECT_FALSE(OpenLink(command, c.addresses)) << command;
            }
        }
        EXPECT_EQ(ShowsCaptionBar(c.addresses), c.captionBar);
        EXPECT_EQ(BugReportRecipient(c.addresses).ToUtf8(), c.recipient);
        EXPECT_EQ(RunsUpdateCheck(c.addresses), c.updateCheck);
    }
}

TEST(LinkTest, OpeningALinkNeverWaitsForTheOpener) {
    TempDir dir;
    stdfs::create_directories(dir / "bin");
    // The fake opener records its argument and holds on until released.
    WriteText(dir / "bin/xdg-open",
              "#!/bin/sh\nprintf '%s' \"$1\" > \"$MQ_DIR/opened.tmp\" && mv \"$MQ_DIR/opened.tmp\" \"$MQ_DIR/opened\"\n"
              "while [ ! -e \"$MQ_DIR/release\" ] && [ -d \"$MQ_DIR\" ]; do sleep 0.05; done\n"
              "touch \"$MQ_DIR/finished\"\n");
    stdfs::permissions(dir / "bin/xdg-open", stdfs::perms::owner_all);
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir / "bin:" + savedPath).c_str(), 1);
    setenv("MQ_DIR", dir.path().c_str(), 1);
    EXPECT_TRUE(OpenLink(520, MakerAddresses()));
    // Back here while the opener still runs.
    EXPECT_FALSE(stdfs::exists(dir / "release"));
    EXPECT_TRUE(WaitFor([&] { return stdfs::exists(dir / "opened"); }));
    EXPECT_EQ(mqtest::ReadText(dir / "opened"),
              std::string("https://maker.example/updates.shtml") + "?myquorrel&ver=1_0_7_100");
    WriteText(dir / "release", "");
    EXPECT_TRUE(WaitFor([&] { return stdfs::exists(dir / "finished"); }));
    setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
