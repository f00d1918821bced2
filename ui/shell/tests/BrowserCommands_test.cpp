// The main window's address commands and category change without a display: what an address
// opens, when Go does nothing, what Paste keeps, what each view's switch sets up, and the
// system page's module list.
#include "BrowserCommands.h"
#include "CategoryChange.h"
#include "FileSystem.h"
#include "ResStrings.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mq::shell;
using EKind = CAddressTarget::EKind;
using EAction = CGoPresenter::EAction;

TEST(AddressBoxTest, OnlyHttpHttpsAndTheBlankPageOpen) {
    const struct {
        const char16_t* text;
        EKind kind;
        const char16_t* url;
    } cases[] = {
        {u"example.com", EKind::Web, u"http://example.com/"},
        {u"  https://a.example/x?q=1  ", EKind::Web, u"https://a.example/x?q=1"},
        {u"http://a/?x=1&y=2", EKind::Web, u"http://a/?x=1&y=2"},
        {u"http://a/?q=javascript:", EKind::Web, u"http://a/?q=javascript:"},
        {u"about:blank", EKind::Blank, u"about:blank"},
        {u"ABOUT:BLANK", EKind::Blank, u"about:blank"},
        {u"ftp://x", EKind::Refused, u""},
        {u"javascript:alert(1)", EKind::Refused, u""},
        {u"file:///x", EKind::Refused, u""},
        {u"data:text/html,x", EKind::Refused, u""},
        {u"qlres://app/23/459", EKind::Refused, u""},
        {u"unknown://a.example/", EKind::Refused, u""},
        {u"HTTPS://A.example/", EKind::Web, u"https://A.example/"},
        {u"about:config", EKind::Refused, u""},
        {u"   ", EKind::Refused, u""},
    };
    for (const auto& c : cases) {
        const CAddressTarget target = ResolveAddress(c.text);
        // The streamed text names the case that failed, since the loop itself gives no case
        // number.
        EXPECT_EQ(target.kind, c.kind) << CString(c.text).ToUtf8();
        EXPECT_EQ(target.url, CString(c.url)) << CString(c.text).ToUtf8() << " -> " << target.url.ToUtf8();
    }
    // The status bar's refusal text comes from this resource, so its exact wording is checked here
    // too.
    EXPECT_EQ(LoadResString(IDS_ONLY_HTTP_OPENED), CString(u"Only http and https addresses can be opened."));
}

TEST(AddressBoxTest, PasteTrimsAndDropsLineBreaks) {
    EXPECT_EQ(CleanPastedAddress(u"  http://a.example/\r\n"), CString(u"http://a.example/"));
    // The line break inside the address is removed, not turned into a space, so "long\npath" joins
    // into "longpath".
    EXPECT_EQ(CleanPastedAddress(u"http://a.example/long\npath\r\n"), CString(u"http://a.example/longpath"));
    EXPECT_EQ(CleanPastedAddress(u""), CString());
}

TEST(GoTest, WhatGoOpens) {
    // The presenter remembers the last address it navigated to and answers Nothing when Go is
    // asked for it again. Either false flag gives Nothing and leaves that memory empty.
    CGoPresenter go;
    // An empty box, no web module or no browser view: nothing, and nothing remembered.
    EXPECT_EQ(go.Go(u"", true, true).action, EAction::Nothing);
    EXPECT_EQ(go.Go(u"a.example", false, true).action, EAction::Nothing);
    EXPECT_EQ(go.Go(u"a.example", true, false).action, EAction::Nothing);
    EXPECT_TRUE(go.GetLastAddress().IsEmpty());

    // A refused address opens nothing and leaves the last address as it was.
    EXPECT_EQ(go.Go(u"javascript:alert(1)", true, true).action, EAction::Refuse);
    EXPECT_TRUE(go.GetLastAddress().IsEmpty());

    const CGoPresenter::CResult first = go.Go(u"a.example", true, true);
    EXPECT_EQ(first.action, EAction::Navigate);
    EXPECT_EQ(first.url, CString(u"http://a.example/"));
    // The same address again, in another letter case, or as the box shows it after the page
    // came: one navigation only.
    EXPECT_EQ(go.Go(u"a.example", true, true).action, EAction::Nothing);
    EXPECT_EQ(go.Go(u"A.EXAMPLE", true, true).action, EAction::Nothing);
    EXPECT_EQ(go.Go(u"http://a.example/", true, true).action, EAction::Nothing);
    // Go's own page (or its redirect) committed: still the same address.
    go.OnPageCommitted(true);
    EXPECT_EQ(go.Go(u"a.example", true, true).action, EAction::Nothing);
    // A link moved the view elsewhere: Go opens the address again.
    go.OnPageCommitted(false);
    EXPECT_EQ(go.Go(u"a.example", true, true).action, EAction::Navigate);

    // about:blank answers Blank and becomes the remembered address. "About:Blank" resolves to the
    // same address and gives Nothing; a.example then differs and navigates.
    EXPECT_EQ(go.Go(u"about:blank", true, true).action, EAction::Blank);
    EXPECT_EQ(go.Go(u"About:Blank", true, true).action, EAction::Nothing);
    EXPECT_EQ(go.Go(u"a.example", true, true).action, EAction::Navigate);
}

// For each view index and each pair of name and url flags, the setup picks the info template,
// whether it shows a record, the toolbars, the accelerator table and the tip texts. Views 2 and 5
// get none of these, with accelerator 0. View 3 prefers Url over Name when both are present.
TEST(CategoryChangeTest, WhatEachViewSetsUp) {
    const struct {
        int view;
        bool hasName, hasUrl;
        int infoTemplate;
        bool withRecord;
        bool webToolbar, archiveToolbar;
        int accel;
        std::vector<int> tipTexts;
    } cases[] = {
        {0, true, false, kInfoTemplateVigilet, true, false, false, 454, {533, 535}},
        {0, false, true, kInfoTemplateNone, false, false, false, 454, {533, 535}},
        {1, false, true, kInfoTemplateUrl, true, true, false, 455, {538}},
        {1, true, false, kInfoTemplateNone, false, true, false, 455, {538}},
        {2, true, true, kInfoTemplateNone, false, false, false, 0, {}},
        {3, true, false, kInfoTemplateName, true, false, true, 456, {534, 537}},
        {3, true, true, kInfoTemplateUrl, true, false, true, 456, {534, 537}},
        {3, false, true, kInfoTemplateUrl, true, false, true, 456, {534, 537}},
        {3, false, false, kInfoTemplateNone, false, false, true, 456, {534, 537}},
        {5, true, true, kInfoTemplateNone, false, false, false, 0, {}},
    };
    for (const auto& c : cases) {
        const CCategorySetup setup = CategorySetup(c.view, {c.hasName, c.hasUrl});
        // SCOPED_TRACE tags every failure in this iteration with the view and both flags.
        SCOPED_TRACE(testing::Message() << "view " << c.view << " name " << c.hasName << " url " << c.hasUrl);
        EXPECT_EQ(setup.infoTemplate, c.infoTemplate);
        EXPECT_EQ(setup.infoWithRecord, c.withRecord);
        EXPECT_EQ(setup.webToolbar, c.webToolbar);
        EXPECT_EQ(setup.archiveToolbar, c.archiveToolbar);
        EXPECT_EQ(setup.accelTable, c.accel);
        std::vector<int> texts;
        for (const CTipDef& tip : setup.tips) {
            texts.push_back(tip.textId);
            // Each tip's title and text ids must resolve to a non-empty resource string.
            EXPECT_FALSE(LoadResString(static_cast<unsigned>(tip.titleId)).IsEmpty());
            EXPECT_FALSE(LoadResString(static_cast<unsigned>(tip.textId)).IsEmpty());
        }
        EXPECT_EQ(texts, c.tipTexts);
    }
    const CTipDef common = CommonCategoryTip();
    EXPECT_EQ(LoadResString(static_cast<unsigned>(common.titleId)), CString(u"Navigate with tab view"));
    EXPECT_EQ(LoadResString(static_cast<unsigned>(common.textId)), CString(u"Click on tabs for change view."));
    // An empty set of flags still yields tips, since in the table above the tips depend on the
    // view alone.
    EXPECT_EQ(CategorySetup(0, {}).tips[0].anchor, ETipAnchor::ListView);
    EXPECT_EQ(CategorySetup(3, {}).tips[0].anchor, ETipAnchor::ArchivePane);
}

TEST(CategoryChangeTest, NoTipsWhileStartingOrHidden) {
    // Tips show only when neither flag is set.
    EXPECT_TRUE(AreTipsShown(false, false));
    EXPECT_FALSE(AreTipsShown(true, false));
    EXPECT_FALSE(AreTipsShown(false, true));
}

TEST(SystemPageTest, ModuleListInCodeOrder) {
    EXPECT_EQ(BuildModuleList({}), CString(u"\n"));

    // A library with the build's version, and others without one.
    char folder[] = "/tmp/mq_modules_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pellam = std::string(folder) + "/Pellam.so";
    // The file only has to exist; its one-byte content is never loaded as a library.
    ASSERT_TRUE(mq::fs::WriteFileChecked(pellam, "x", 0644));
    CModuleMap modules;
    auto add = [&](int code, const char16_t* name, const CString& path) {
        modules[code].m_strName = name;
        modules[code].m_strLibraryPath = path;
    };
    add(4, u"Archive <b>", CString(u"/nowhere/Corlix.so"));
    add(1, u"Web", CString(u"/nowhere/Tervane.so"));
    add(3, u"Logical", CString::FromUtf8(pellam));
    add(2, u"Alerts", CString());
    const CString expected = CString(u"\nWeb ???\nAlerts ???\nLogical ") + mq::kVersionText16 + u"\nArchive <b> ???\n";
    EXPECT_EQ(BuildModuleList(modules), expected);
    mq::fs::RemoveTree(folder);
}
