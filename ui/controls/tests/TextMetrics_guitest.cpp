// The text measures of the lists and trees: a text is shortened only when it does not fit, and a
// window's character height follows its font.
#include "GuiTestKit.h"
#include "TextMetrics.h"

#include <gtest/gtest.h>
#include <wx/control.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

using mq::ui::CCharHeightCache;
using mq::ui::FitToWidth;

TEST(TextMetricsTest, TextsAreShortenedOnlyWhenTheyDoNotFit) {
    wxBitmap bitmap(400, 100);
    wxMemoryDC dc(bitmap);
    dc.SetFont(*wxNORMAL_FONT);
    const wxString texts[] = {"Page 001", "A longer title of a vigilet that runs every hour", "Two lines\nof a vigilet",
                              "W", ""};
    for (const wxString& text : texts) {
        const int whole = dc.GetMultiLineTextExtent(text).GetWidth();
        for (const int width : {0, 1, whole / 2, whole - 1, whole, whole + 40}) {
            SCOPED_TRACE(text + " in " + std::to_string(width));
            const wxString shown = FitToWidth(text, dc, width);
            if (whole <= width) {
                EXPECT_EQ(shown, text);
            } else {
                // As the toolkit shortens it (a single character stays).
                EXPECT_EQ(shown, wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, width));
                if (text.length() > 1) {
                    EXPECT_NE(shown, text);
                }
            }
        }
    }
    // A negative width is no room at all.
    EXPECT_EQ(FitToWidth("Page 001", dc, -5), wxControl::Ellipsize("Page 001", dc, wxELLIPSIZE_END, 0));
}

TEST(TextMetricsTest, TheCharacterHeightFollowsTheWindowsFont) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Measures", wxPoint(40, 40), wxSize(300, 200));
    auto* panel = new wxPanel(frame);
    frame->Show();
    CCharHeightCache height;
    EXPECT_EQ(height.Of(*panel), panel->GetCharHeight());
    EXPECT_EQ(height.Of(*panel), panel->GetCharHeight());  // kept

    wxFont large = panel->GetFont();
    large.SetPointSize(large.GetPointSize() * 3);
    panel->SetFont(large);
    EXPECT_EQ(height.Of(*panel), panel->GetCharHeight());
    EXPECT_GT(height.Of(*panel), 0);

    panel->SetFont(*wxSMALL_FONT);
    EXPECT_EQ(height.Of(*panel), panel->GetCharHeight());
    frame->Destroy();
    mq::test::Pump();
}
