// Tab through the start wizard, the settings sheet, the "saved" box and the date dialog, by real
// keys under a window manager: every stop is a control on the screen, enabled, drawn otherwise
// with the keyboard than without it; the date dialog opens on its chosen day and Tab goes through
// it as it is shown.
#include "AppPropertySheet.h"
#include "GuiTestKit.h"
#include "MessageBoxParams.h"
#include "PropertyGridEx.h"
#include "StartWizardDlg.h"
#include "TabWalk.h"
#include "WebTestKit.h"
#include "WizardTestKit.h"
#include "XDialogTemplate.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/generic/calctrlg.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

using namespace mq::test;
using mq::shell::kDemoPage;
using mq::shell::kWelcomePage;

namespace {

// Runs `drive` once the modal window `show` opens is on screen, then ends whatever is left open.
void WithModal(const std::function<void()>& show, const std::function<void(wxDialog*)>& drive) {
    bool driven = false;
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = nullptr;
        if (!WaitFor([&] { return (dialog = ShownModalDialog()) && dialog->IsShownOnScreen() && dialog->IsActive(); }))
            ADD_FAILURE() << "no window took the keyboard";
        else
            drive(dialog);
        driven = true;
        // Escape closes each of them; one left open would hold the test in its loop.
        wxUIActionSimulator().Char(WXK_ESCAPE);
        if (!WaitFor([] { return !ShownModalDialog(); }, 20000)) {
            ADD_FAILURE() << "the window stayed open";
            if (wxDialog* open = ShownModalDialog()) open->EndModal(wxID_CANCEL);
        }
    });
    show();
    EXPECT_TRUE(driven);
}

// How many pixels of `rect` on the screen are drawn in `ink` or near it.
int InkPixels(const wxRect& rect, const wxColour& ink, int tolerance) {
    const std::string pixels = ScreenPixels(rect);
    int count = 0;
    for (size_t at = 0; at + 2 < pixels.size(); at += 3) {
        const auto channel = [&](size_t k) { return static_cast<unsigned char>(pixels[at + k]); };
        if (std::abs(channel(0) - ink.Red()) + std::abs(channel(1) - ink.Green()) + std::abs(channel(2) - ink.Blue()) <
            tolerance)
            ++count;
    }
    return count;
}

// The greeting and the demonstration page show a page view among their stops: it draws a frame
// while it has the keyboard.
TEST(FocusShown, TheStartWizardsPages) {
    PrepareWebKitForXvfb();
    CFakeStore store;
    store.values = {{"ShowBallonTooltip", "no"}, {"AuthorName", "Ann"}, {"InstallDemoData", "yes"}};
    CFakeActions actions;
    std::vector<int> tips;
    auto* wizard = new CStartWizardDlg(nullptr, store, actions, &tips);
    WithModal([&] { wizard->Run(); },
              [&](wxDialog*) {
                  for (const int page : {kWelcomePage, kDemoPage}) {
                      SCOPED_TRACE(page);
                      if (wizard->GetActivePage() != page) wizard->ShowPage(wizard->GetWizardPage(page));
                      // The page shown, as the user sees it: the engine's view is drawn once its page is there.
                      ASSERT_TRUE(WaitFor([&] {
                          wxWebView* view = wizard->GetHtml(page)->GetWebView();
                          auto* engine = view ? static_cast<GtkWidget*>(view->GetNativeBackend()) : nullptr;
                          return wizard->GetActivePage() == page && engine && gtk_widget_is_drawable(engine) &&
                                 KeyboardWidget(wizard) && DescribeStop(KeyboardWidget(wizard)).shown;
                      }));
                      const auto stops = ExpectEveryStopShowsTheKeyboard(
                          wizard, page == kWelcomePage ? "wizard_welcome" : "wizard_demo");
                      EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const CSeenStop& s) {
                          return Holds(s, wizard->GetHtml(page));
                      })) << "the page view is a stop";
                  }
              });
    wizard->Destroy();
}

// The page list of the settings sheet draws a frame in the selection's colour while it has the
// keyboard, and none without it.
TEST(FocusShown, TheSettingsSheetsPageList) {
    CFakeStore store;
    CFakeActions actions;
    CAppPropertySheet sheet(nullptr, store, actions);
    WithModal([&] { sheet.ShowModal(); },
              [&](wxDialog*) {
                  wxListView* list = dynamic_cast<wxListbook*>(sheet.GetBookCtrl())->GetListView();
                  const auto stops = ExpectEveryStopShowsTheKeyboard(&sheet, "sheet");
                  const auto listStop =
                      std::find_if(stops.begin(), stops.end(), [&](const CSeenStop& s) { return Holds(s, list); });
                  ASSERT_NE(listStop, stops.end()) << "the page list is a stop";
                  // Its left edge, below the entries: the frame's colour with the keyboard only.
                  const wxRect edge(listStop->screen.x, listStop->screen.y + listStop->screen.height / 2, 2,
                                    listStop->screen.height / 4);
                  const wxColour mark = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
                  for (int k = 0; k < 12 && KeyboardWidget(&sheet) != listStop->widget; ++k) {
                      wxUIActionSimulator().Char(WXK_TAB);
                      WaitFor([&] { return KeyboardWidget(&sheet) == listStop->widget; }, 2000);
                  }
                  ASSERT_EQ(KeyboardWidget(&sheet), listStop->widget);
                  EXPECT_TRUE(WaitFor([&] { return InkPixels(edge, mark, 60) >= edge.GetHeight(); }, 5000))
                      << "no frame with the keyboard";
                  Screenshot("sheet_list_with_keyboard");
                  wxUIActionSimulator().Char(WXK_TAB);
                  EXPECT_TRUE(WaitFor([&] { return InkPixels(edge, mark, 60) == 0; }, 5000)) << "a frame without it";
              });
}

// The box that says a vigilet was saved: OK and its remember box; its picture is no stop.
TEST(FocusShown, TheSavedBox) {
    WithModal(
        [] {
            ShowMessageBoxEx(0, CMessageText(u"The vigilet is saved successfully."), CMessageText(u"My Quorrel"),
                             MB_OK | MB_ICONINFORMATION | MB_DONOTSHOWAGAIN, nullptr);
        },
        [&](wxDialog* box) {
            const auto stops = ExpectEveryStopShowsTheKeyboard(box, "saved_box");
            ASSERT_EQ(stops.size(), 2u);
            EXPECT_TRUE(Holds(stops[0], box->FindWindow(IDCHECKBOX)) || Holds(stops[1], box->FindWindow(IDCHECKBOX)));
            EXPECT_TRUE(Holds(stops[0], box->FindWindow(IDOK)) || Holds(stops[1], box->FindWindow(IDOK)));
        });
}

// The date dialog opens with the keyboard on its chosen day; Tab goes on to the time, Cancel,
// OK, then up to the month and the year above the days, and back to the days.
TEST(FocusShown, TheDateDialogStartsOnTheDayAndTabsAsShown) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 5;
    t.wDay = 14;
    t.wHour = 10;
    t.wMinute = 30;
    CDateTimePropDlg dialog(nullptr, t, false);
    WithModal([&] { dialog.ShowModal(); },
              [&](wxDialog*) {
                  wxGenericCalendarCtrl* calendar = dialog.GetCalendar();
                  ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == calendar; })) << "not on the day";
                  Pump(300);
                  EXPECT_EQ(wxWindow::FindFocus(), calendar) << "the keyboard left the day";
                  const auto stops = ExpectEveryStopShowsTheKeyboard(&dialog, "date");
                  const wxWindow* expected[] = {dialog.GetTimePicker(),     dialog.FindWindow(wxID_CANCEL),
                                                dialog.FindWindow(wxID_OK), calendar->GetMonthControl(),
                                                calendar->GetYearControl(), calendar};
                  ASSERT_EQ(stops.size(), std::size(expected));
                  for (size_t n = 0; n < stops.size(); ++n)
                      EXPECT_TRUE(Holds(stops[n], expected[n])) << n << ": " << Describe(stops[n]);
              });
}

}  // namespace
