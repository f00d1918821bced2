// The message memory: which messages are shown, what a switched-off one answers, and the file.
#include "MessageBoxEx.h"
#include "CoreTestEnvironment.h"
#include "InstalledMessages.h"
#include "ResStrings.h"
#include "WindowServices.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Answers boxes from a script and records what was asked.
class CFakeBoxes : public IWindowServices {
public:
    // One ShowMessageBox call as it was received. The params pointer is stored as it is, so it is
    // only read while the caller's parameters still exist.
    struct Call {
        HWND owner;
        CString text;
        CString caption;
        UINT style;
        const CMessageBoxParams* params;
    };
    // Installs itself as the window services for its whole lifetime. It is declared after home and
    // before memory, so memory is destroyed before the services are cleared.
    CFakeBoxes() { mq::SetWindowServices(this); }
    ~CFakeBoxes() override { mq::SetWindowServices(nullptr); }
    int ShowMessageBox(HWND owner, const CMessageText& text, const CMessageText& caption, UINT style,
                       const CMessageBoxParams* params) override {
        calls.push_back({owner, text.Text(), caption.Text(), style, params});
        // When the script is empty the fake answers -1, which the tests use to mean no answer.
        if (answers.empty()) return -1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::vector<Call> calls;
};

class MessageBoxExTest : public ::testing::Test {
protected:
    std::string Path() const { return home.Data() + "/messages.xml"; }
    void Write(const std::string& text) { ASSERT_TRUE(WriteText(Path(), text)); }
    // The option value 6 is checked later to confirm the caller's box parameters reach
    // ShowMessageBox unchanged. Init returns false when the file is missing or cannot be used.
    bool Init() {
        CMessageBoxParams params;
        params.dwOptions = 6;
        return memory.Init(401, 0, &params, CString(Path()));
    }
    // The installation's file with `changes` applied to it as text.
    static std::string Installed() { return mq::messages::InstalledMessagesDocument(); }

    CTempHome home;
    CFakeBoxes boxes;
    CMessageBoxEx memory;
};

// Two items, versions 2.0 and 1.0, both list id 414 with different flags. The show attribute is
// written in differing case, and for 416 it is missing.
const char* const kSmallFile =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
    "<MessagesSettings>\n"
    "  <MessagesSettingsItem ver=\"2.0\">\n"
    "    <Message id=\"414\" show=\"no\" resultid=\"6\" />\n"
    "    <Message id=\"139\" show=\"YES\" resultid=\"7\" />\n"
    "    <Message id=\"416\" resultid=\"7\" />\n"
    "  </MessagesSettingsItem>\n"
    "  <MessagesSettingsItem ver=\"1.0\">\n"
    "    <Message id=\"414\" show=\"yes\" resultid=\"7\" />\n"
    "    <Message id=\"493\" show=\"yes\" resultid=\"7\" />\n"
    "  </MessagesSettingsItem>\n"
    "</MessagesSettings>\n";

}  // namespace

TEST_F(MessageBoxExTest, ReadsShowFlagsAndKeepsTheFirstOfARepeatedId) {
    Write(kSmallFile);
    EXPECT_TRUE(Init());
    EXPECT_EQ(memory.GetCaption(), CString(u"My Quorrel"));
    EXPECT_TRUE(memory.IsShown(139));   // "YES"
    EXPECT_FALSE(memory.IsShown(416));  // no show: switched off
    // Only the first 414 in file order counts, the one in the 2.0 item, so show is no and the
    // saved result is 6.
    EXPECT_FALSE(memory.IsShown(414));  // the first entry counts
    EXPECT_EQ(memory.GetSavedResult(414), 6);
    // An unlisted id is shown and has a saved result of 0.
    EXPECT_TRUE(memory.IsShown(9999));  // unlisted
    EXPECT_EQ(memory.GetSavedResult(9999), 0);

    // A save writes items by version, messages by id, the repeated id once under its own item.
    memory.SetDontShow(493, true);
    ASSERT_TRUE(memory.SaveSettings());
    EXPECT_EQ(ReadText(Path()),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<MessagesSettings>\n"
              "    <MessagesSettingsItem ver=\"1.0\">\n"
              "        <Message id=\"493\" show=\"no\" resultid=\"7\" />\n"
              "    </MessagesSettingsItem>\n"
              "    <MessagesSettingsItem ver=\"2.0\">\n"
              "        <Message id=\"139\" show=\"yes\" resultid=\"7\" />\n"
              "        <Message id=\"414\" show=\"no\" resultid=\"6\" />\n"
              "        <Message id=\"416\" show=\"no\" resultid=\"7\" />\n"
              "    </MessagesSettingsItem>\n"
              "</MessagesSettings>\n");
}

TEST_F(MessageBoxExTest, ASwitchedOffMessageAnswersWithoutABoxOnlyWhenAskedWithAnOption) {
    Write(kSmallFile);
    Init();
    // A switched-off message asked with MB_DONOTASKAGAIN returns its saved result, 6, without
    // opening a box.
    EXPECT_EQ(memory.AskYesNo(414, MB_DONOTASKAGAIN, MB_ICONQUESTION, 2), 6);
    EXPECT_TRUE(boxes.calls.empty());

    boxes.answers = {7};
    EXPECT_EQ(memory.AskYesNo(414, 0, MB_ICONQUESTION, 2), 7);  // no option: the box anyway
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].owner, 0);
    // The default button 2 becomes MB_DEFBUTTON2, which is added to the icon and MB_YESNO. A call
    // without an owner passes 0.
    EXPECT_EQ(boxes.calls[0].style, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2);
}

TEST_F(MessageBoxExTest, TickingNoOnAQuestionRemembersNo) {
    ASSERT_TRUE(WriteText(Path(), Installed()));
    Init();
    // The tick comes back as a flag combined with IDNO. AskYesNo strips the flag, returns IDNO and
    // records 414 as off with result IDNO.
    boxes.answers = {static_cast<int>(MB_DONOTASKAGAIN | IDNO)};
    EXPECT_EQ(memory.AskYesNo(414, MB_DONOTASKAGAIN, MB_ICONQUESTION, 2, 77), IDNO);
    ASSERT_EQ(boxes.calls.size(), 1u);
    const auto& call = boxes.calls[0];
    EXPECT_EQ(call.style, MB_DONOTASKAGAIN | MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(call.owner, 77);
    EXPECT_EQ(call.caption, CString(u"My Quorrel"));
    EXPECT_EQ(call.text,
              CString(u"You want to remove the vigilet?\nAll vigilet items, groups and properties will be removed!"));
    ASSERT_NE(call.params, nullptr);
    EXPECT_EQ(call.params->dwOptions, 6u);

    // Now answered from memory, so the number of calls stays at one.
    EXPECT_EQ(memory.AskYesNo(414, MB_DONOTASKAGAIN, MB_ICONQUESTION, 2), IDNO);  // no box now
    EXPECT_EQ(boxes.calls.size(), 1u);
    ASSERT_TRUE(memory.SaveSettings());
    // resultid 7 is the standard Windows value of IDNO.
    EXPECT_NE(ReadText(Path()).find("<Message id=\"414\" show=\"no\" resultid=\"7\" />"), std::string::npos);

    // Yes ticked on another question is remembered as Yes.
    boxes.answers = {static_cast<int>(MB_DONOTASKAGAIN | IDYES)};
    EXPECT_EQ(memory.AskYesNo(431, MB_DONOTASKAGAIN, MB_ICONQUESTION, 2), IDYES);
    EXPECT_EQ(memory.GetSavedResult(431), IDYES);
}

TEST_F(MessageBoxExTest, OnlyATickedAnswerSwitchesAMessageOff) {
    ASSERT_TRUE(WriteText(Path(), Installed()));
    Init();
    // Only an answer that carries MB_DONOTSHOWAGAIN switches a message off. An MB_TIMEOUT flag is
    // stripped, leaving IDOK.
    const struct {
        int answer;
        int returned;
    } cases[] = {
        {IDCANCEL, IDCANCEL},                         // Cancel never carries the tick
        {-1, -1},                                     // no answer
        {static_cast<int>(MB_TIMEOUT | IDOK), IDOK},  // the countdown pressed OK
        {IDOK, IDOK},
    };
    for (const auto& c : cases) {
        boxes.answers = {c.answer};
        EXPECT_EQ(memory.ShowMessage(424, MB_DONOTSHOWAGAIN, MB_ICONASTERISK), c.returned) << c.answer;
        EXPECT_TRUE(memory.IsShown(424)) << c.answer;
    }
    // Nothing was switched off, so SaveSettings succeeds without writing. The file is overwritten
    // by hand first to prove that.
    EXPECT_FALSE(memory.IsModified());
    const std::string before = ReadText(Path());
    ASSERT_TRUE(WriteText(Path(), "changed on disk"));
    EXPECT_TRUE(memory.SaveSettings());  // nothing to write
    EXPECT_EQ(ReadText(Path()), "changed on disk");

    // An unlisted message ticked: its answer, shown again next time, and no rewrite.
    boxes.answers = {static_cast<int>(MB_DONOTSHOWAGAIN | IDOK), IDOK};
    EXPECT_EQ(memory.ShowMessage(9000, MB_DONOTSHOWAGAIN, MB_ICONASTERISK), IDOK);
    EXPECT_EQ(memory.ShowMessage(9000, MB_DONOTSHOWAGAIN, MB_ICONASTERISK), IDOK);
    EXPECT_EQ(boxes.calls.size(), std::size(cases) + 2);
    EXPECT_FALSE(memory.IsModified());
    EXPECT_TRUE(memory.SaveSettings());
    EXPECT_EQ(ReadText(Path()), "changed on disk");
    (void)before;
}

TEST_F(MessageBoxExTest, WithoutWindowsNothingIsAnsweredOrSwitchedOff) {
    // With no window services registered, the ask returns -1 and the message stays shown.
    mq::SetWindowServices(nullptr);
    Init();
    EXPECT_EQ(memory.AskYesNo(431, MB_DONOTASKAGAIN, MB_ICONQUESTION, 2), -1);
    EXPECT_TRUE(memory.IsShown(431));
}

TEST_F(MessageBoxExTest, AMissingOrDamagedFileGivesTheInstalledListAndIsNotRewritten) {
    // 5000 nested elements make the file unreadable as too deep.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    const std::string files[] = {
        "",  // missing
        "this is not XML",
        "<MessagesSettings>" + deep,  // nests too deep
        "<MessagesSettings></MessagesSettings>",
    };
    for (const std::string& file : files) {
        if (file.empty()) {
            mq::fs::RemoveFile(Path());
        } else {
            Write(file);
        }
        // For each bad file, Init fails and the records fall back to the installed list, every
        // message shown with its installed result. The save then neither creates a missing file
        // nor replaces a damaged one.
        EXPECT_FALSE(Init());
        ASSERT_EQ(memory.GetRecords().size(), mq::messages::InstalledMessages().size());
        for (const auto& m : mq::messages::InstalledMessages()) {
            EXPECT_TRUE(memory.IsShown(m.id));
            EXPECT_EQ(memory.GetSavedResult(m.id), m.resultId);
        }
        EXPECT_TRUE(memory.SaveSettings());
        EXPECT_EQ(mq::fs::Type(Path(), false) == mq::fs::EntryType::None, file.empty());
        if (!file.empty()) {
            EXPECT_EQ(ReadText(Path()), file);
        }
    }
    // Switching one off then writes a sound file.
    boxes.answers = {static_cast<int>(MB_DONOTASKAGAIN | IDYES)};
    memory.AskYesNo(139, MB_DONOTASKAGAIN, MB_ICONQUESTION, 2);
    ASSERT_TRUE(memory.SaveSettings());
    CMessageBoxEx reread;
    EXPECT_TRUE(reread.LoadSettings(CString(Path())));
    EXPECT_FALSE(reread.IsShown(139));
    EXPECT_EQ(reread.GetSavedResult(139), IDYES);
    EXPECT_TRUE(reread.IsShown(414));
}

// A non-numeric id reads as 0, so message 0 is off. A non-numeric resultid reads as 0. Loading
// alone leaves the memory unmodified.
TEST_F(MessageBoxExTest, NonNumericNumbersReadAsZero) {
    Write(
        "<MessagesSettings><MessagesSettingsItem ver=\"1\">"
        "<Message id=\"abc\" show=\"no\" resultid=\"6\"/>"
        "<Message id=\"414\" show=\"no\" resultid=\"yes\"/>"
        "</MessagesSettingsItem></MessagesSettings>");
    EXPECT_TRUE(Init());
    EXPECT_FALSE(memory.IsShown(0));
    EXPECT_EQ(memory.GetSavedResult(414), 0);
    EXPECT_FALSE(memory.IsModified());
}

TEST_F(MessageBoxExTest, TheInstalledListMatchesTheMessagesThatOfferTheCheckBox) {
    const int questions[] = {139, 414, 415, 416, 426, 431, 493, 544, 545};
    const int others[] = {494, 495, 496, 497, 424, 429, 572};
    ASSERT_TRUE(WriteText(Path(), Installed()));
    EXPECT_TRUE(Init());
    EXPECT_EQ(memory.GetRecords().size(), std::size(questions) + std::size(others));
    for (int id : questions) EXPECT_EQ(memory.GetSavedResult(id), IDNO) << id;
    for (int id : others) EXPECT_EQ(memory.GetSavedResult(id), IDOK) << id;
    for (const auto& [id, record] : memory.GetRecords()) {
        EXPECT_TRUE(record.m_bShow);
        EXPECT_EQ(record.m_strVersion, CString(u"1.0.7.100"));
        EXPECT_FALSE(LoadResString(static_cast<unsigned>(id)).IsEmpty()) << id;
    }
}
