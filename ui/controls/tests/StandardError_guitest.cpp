// The window tests' watch over standard error: the faults of the windows printed there by the
// test itself or by a process it started count against the test; the notices of a test machine
// without a GPU or a session bus do not.
#include "GuiTestKit.h"
#include "StandardErrorWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(StandardErrorWatch, FaultsOfTheWindowsOnStandardErrorAreTheTestsNoticesAreNot) {
    std::fprintf(stderr,
                 "*** BUG ***\nIn pixman_region32_init_rect: Invalid rectangle passed\n"
                 "Set a breakpoint on '_pixman_log_error' to debug\n");
    // From another process, as the web engine's would come, and without its line end.
    ASSERT_EQ(std::system("echo 'libEGL warning: DRI2: failed to authenticate' >&2; "
                          "printf '(WebKitWebProcess:7): Gtk-CRITICAL **: gtk_widget_get_scale_factor' >&2"),
              0);
    EXPECT_EQ(mq::test::TakeStandardErrorFaults(),
              (std::vector<std::string>{"In pixman_region32_init_rect: Invalid rectangle passed",
                                        "(WebKitWebProcess:7): Gtk-CRITICAL **: gtk_widget_get_scale_factor"}));
    EXPECT_TRUE(mq::test::TakeStandardErrorFaults().empty());
}

TEST(StandardErrorWatch, WhichLinesAreFaults) {
    const struct {
        const char* line;
        bool fault;
    } cases[] = {
        {"(a:1): Gtk-CRITICAL **: 03:29:24.954: gtk_box_gadget_distribute: assertion 'size >= 0' failed", true},
        {"(a:1): Gtk-CRITICAL **: 18:27:22.616: gtk_widget_set_allocation: assertion '_gtk_widget_get_visible "
         "(widget) || _gtk_widget_is_toplevel (widget)' failed",
         true},
        {"In pixman_region32_init_rect: Invalid rectangle passed", true},
        {"Set a breakpoint on '_pixman_log_error' to debug", false},
        {"(a:1): Gtk-WARNING **: 03:29:24.954: Theme parsing error", false},
        {"(a:1): Gtk-WARNING **: 10:12:01.5: Negative content width -19 (allocation 1, extents 10x10) while allocating "
         "gadget (node button, owner GtkToggleButton)",
         true},
        {"(a:1): Gtk-WARNING **: 10:12:01.5: gtk_widget_size_allocate(): attempt to allocate widget with width -5 and "
         "height 17",
         true},
        {"(a:1): Gtk-WARNING **: 10:12:01.5: Allocating size to GtkWindow 0x1 without calling "
         "gtk_widget_get_preferred_width/height(). How does the code know the size to allocate?",
         false},
        {"Negative content width -19 (allocation 1, extents 10x10)", false},
        {"libEGL warning: DRI2: failed to authenticate", false},
        {"Unable to autolaunch a dbus-daemon without a $DISPLAY for X11", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mq::test::IsWindowFaultLine(c.line), c.fault) << c.line;
}
