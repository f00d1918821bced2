// What closing and the notification area decide without a window: the saved placement, the
// first-run size, the tray backend and what each close leads to.
#include "CloseDecisions.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

using namespace mq::shell;

// The record is eleven 32-bit fields: length, flags, show state, the minimised and maximised
// corners, and the normal rectangle.
TEST(WindowPlacementTest, RoundTripsAsFortyFourLittleEndianBytes) {
    CWindowPlacement placement;
    placement.flags = 2;
    placement.showCmd = CWindowPlacement::kShowMaximized;
    placement.minX = -32000;
    placement.normal = {-10, 20, 1290, 1000};
    const std::vector<BYTE> bytes = placement.ToBytes();
    ASSERT_EQ(bytes.size(), 44u);
    // Length 44, flags 2, and then the show state that kShowMaximized is written as.
    EXPECT_EQ((std::vector<BYTE>(bytes.begin(), bytes.begin() + 12)),
              (std::vector<BYTE>{44, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    // Bytes 28 to 31 hold normal.left, which is -10 in two's complement, little-endian.
    EXPECT_EQ((std::vector<BYTE>(bytes.begin() + 28, bytes.begin() + 32)), (std::vector<BYTE>{0xF6, 0xFF, 0xFF, 0xFF}));
    const std::optional<CWindowPlacement> read = CWindowPlacement::FromBytes(bytes.data(), 44);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, placement);
}

TEST(WindowPlacementTest, AnyOtherLengthMeansJustShow) {
    std::vector<BYTE> bytes = CWindowPlacement().ToBytes();
    // A record that is too short, too long, null or empty gives no placement, and the caller just
    // shows the window.
    EXPECT_FALSE(CWindowPlacement::FromBytes(bytes.data(), 43));
    EXPECT_FALSE(CWindowPlacement::FromBytes(nullptr, 44));
    EXPECT_FALSE(CWindowPlacement::FromBytes(bytes.data(), 0));
    bytes.push_back(0);
    EXPECT_FALSE(CWindowPlacement::FromBytes(bytes.data(), 45));
    bytes.pop_back();
    // Byte 0 is the low byte of the length field, so the record says 40 while 44 bytes are given.
    bytes[0] = 40;  // the record's own length disagrees
    EXPECT_FALSE(CWindowPlacement::FromBytes(bytes.data(), 44));
}

TEST(WindowPlacementTest, HiddenOrMinimisedComesBackNormal) {
    for (uint32_t state : {CWindowPlacement::kHide, CWindowPlacement::kMinimize, CWindowPlacement::kShowMinimized}) {
        CWindowPlacement placement;
        placement.showCmd = state;
        // Restoring never brings a window back hidden or minimised, while a maximised one stays
        // maximised.
        EXPECT_EQ(placement.ForRestore().showCmd, CWindowPlacement::kShowNormal) << state;
    }
    CWindowPlacement maximised;
    maximised.showCmd = CWindowPlacement::kShowMaximized;
    EXPECT_TRUE(maximised.ForRestore().IsMaximized());
}

TEST(WindowPlacementTest, FirstRunSizeIsTheScreenAtMost1280By1024Centred) {
    struct Case {
        int w, h, expectW, expectH;
    };
    // Each axis is capped on its own: 1920 by 900 becomes 1280 by 900, with left (1920-1280)/2=320
    // and top 0.
    for (const Case& c : {Case{1920, 1080, 1280, 1024}, Case{1024, 768, 1024, 768}, Case{1920, 900, 1280, 900}}) {
        const CRectI rect = FirstRunRect({0, 0, c.w, c.h});
        EXPECT_EQ(rect.Width(), c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(rect.Height(), c.expectH) << c.w << "x" << c.h;
        EXPECT_EQ(rect.left, (c.w - c.expectW) / 2);
        EXPECT_EQ(rect.top, (c.h - c.expectH) / 2);
    }
}

TEST(WindowPlacementTest, APlacementIsClampedToTheScreensThatExist) {
    const std::vector<CRectI> screens = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    EXPECT_EQ(ClampToScreens({5, 5, 100, 100}, {}), (CRectI{5, 5, 100, 100})) << "no screens known";
    struct Case {
        CRectI in, out;
    };
    // A rect is moved onto the screen it overlaps most and shrunk to fit it. A gone 800x600 is
    // centred on the first screen at (1280-800)/2=240 and (1024-600)/2=212. A zero-sized one
    // becomes 200x150 at 540,437. The 600-wide rect at 1200 overlaps the second screen by 520 and
    // the first by only 80, so it shifts right by 80. The 3000x2000 rect overlaps the second
    // screen by 1720x1080, more than the first, so it becomes the second screen.
    for (const Case& c : {Case{{100, 100, 900, 700}, {100, 100, 900, 700}},         // on the first screen
                          Case{{1500, 100, 2300, 700}, {1500, 100, 2300, 700}},     // on the second
                          Case{{5000, 3000, 5800, 3600}, {240, 212, 1040, 812}},    // a screen that is gone: centred
                          Case{{-500, -50, 300, 550}, {0, 0, 800, 600}},            // partly off
                          Case{{10, 10, 10, 10}, {540, 437, 740, 587}},             // zero-sized: centred
                          Case{{0, 0, 3000, 2000}, {1280, 0, 3200, 1080}},          // larger than its screen
                          Case{{1200, 100, 1800, 500}, {1280, 100, 1880, 500}}}) {  // mostly on the second
        EXPECT_EQ(ClampToScreens(c.in, screens), c.out) << c.in.left << "," << c.in.top;
    }
}

TEST(WindowPlacementTest, ADialogOpensAtItsSavedPlaceOnAScreenElseCentred) {
    const std::vector<CRectI> areas = {{0, 30, 1280, 1024}, {1280, 0, 3200, 1080}};
    struct Case {
        const char* what;
        CRectI saved;
        std::optional<CRectI> opens;
    };
    // A saved rect at the origin counts as none saved. A rect on no work area gives nullopt,
    // meaning centred. A rect above the panel's top edge at 30, or below the bottom edge at 1024,
    // is moved inside keeping its size: 900..1240 becomes 684..1024.
    const Case cases[] = {
        {"on the first screen", {200, 150, 600, 490}, CRectI{200, 150, 600, 490}},
        {"on the second", {1500, 100, 1900, 440}, CRectI{1500, 100, 1900, 440}},
        {"none saved", {0, 0, 400, 340}, std::nullopt},
        {"nothing at all", {0, 0, 0, 0}, std::nullopt},
        {"a screen that is gone", {4000, 100, 4400, 440}, std::nullopt},
        {"above every screen", {100, -600, 500, -260}, std::nullopt},
        {"under the panel", {100, 10, 500, 350}, CRectI{100, 30, 500, 370}},
        {"partly below the screen", {100, 900, 500, 1240}, CRectI{100, 684, 500, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SavedDialogRect(c.saved, areas), c.opens);
    }
    // With no work areas known, a rect at the origin still counts as none saved, and any other
    // saved rect is used as it is.
    EXPECT_EQ(SavedDialogRect({0, 0, 400, 340}, {}), std::nullopt);
    EXPECT_EQ(SavedDialogRect({5, 5, 400, 340}, {}), (CRectI{5, 5, 400, 340})) << "no screens known";
}

TEST(TrayBackendTest, AnXEmbedTrayFirstThenAWatcherElseNone) {
    // An XEmbed tray wins whenever it exists; a watcher alone gives the indicator backend.
    EXPECT_EQ(ChooseTrayBackend(true, true), TrayBackend::TaskBarIcon);
    EXPECT_EQ(ChooseTrayBackend(true, false), TrayBackend::TaskBarIcon);
    EXPECT_EQ(ChooseTrayBackend(false, true), TrayBackend::AppIndicator);
    EXPECT_EQ(ChooseTrayBackend(false, false), TrayBackend::None);
}

TEST(CloseDecisionTest, EachCloseSavesAndThenHidesMinimisesOrDestroys) {
    using A = CClosePlan;
    struct Case {
        CloseSource source;
        bool closeToTray, restart, tray;
        A::Action action;
        bool spawn;
    };
    // Every close saves first. A restart always destroys, and spawns the new instance only when
    // the close button asked for it. Close-to-tray hides with a tray icon and minimises without
    // one. Exit, stop signal and session end always destroy.
    for (const Case& c : {
             Case{CloseSource::CloseButton, false, false, true, A::Destroy, false},
             Case{CloseSource::CloseButton, true, false, true, A::Hide, false},
             Case{CloseSource::CloseButton, true, false, false, A::Minimise, false},
             Case{CloseSource::CloseButton, true, true, true, A::Destroy, true},
             Case{CloseSource::CloseButton, false, true, false, A::Destroy, true},
             Case{CloseSource::ExitCommand, true, false, true, A::Destroy, false},
             Case{CloseSource::ExitCommand, true, true, true, A::Destroy, false},
             Case{CloseSource::StopSignal, true, false, true, A::Destroy, false},
             Case{CloseSource::SessionEnd, true, false, true, A::Destroy, false},
         }) {
        const CClosePlan plan = DecideClose(c.source, c.closeToTray, c.restart, c.tray);
        const std::string what = std::to_string(static_cast<int>(c.source)) + " closeToTray " +
                                 std::to_string(c.closeToTray) + " restart " + std::to_string(c.restart) + " tray " +
                                 std::to_string(c.tray);
        EXPECT_TRUE(plan.save) << what;
        EXPECT_EQ(plan.action, c.action) << what;
        EXPECT_EQ(plan.spawnAfterLockRelease, c.spawn) << what;
    }
}

TEST(CloseDecisionTest, MinimisingHidesOnlyWithTheSettingAndAnIcon) {
    // Minimising hides the window only when the setting is on and an icon exists.
    EXPECT_TRUE(HideOnMinimise(true, true));
    EXPECT_FALSE(HideOnMinimise(true, false));
    EXPECT_FALSE(HideOnMinimise(false, true));
}
