#include "ScreenToolTip.h"

#include <algorithm>
#include <string>

namespace mq::ui {

namespace {

// Room kept free at the screen's edges, the tooltip window's own frame and padding, and the
// pointer's height (the tooltip opens below the pointer, or above it where there is more room).
constexpr int kScreenMargin = 16;
constexpr int kFramePadding = 32;
constexpr int kPointerRoom = 40;
// A tooltip is as wide as this many characters while its lines fit the screen's height.
constexpr int kReadableChars = 70;
// No character is narrower than this part of the average one: the longest text worth laying out.
constexpr int kNarrowestPerAverage = 3;

const char* const kEllipsis = "\xE2\x80\xA6";

// `utf8` cut at a character boundary to at most `chars` characters, with an ellipsis when cut.
std::string CutToChars(std::string_view utf8, int chars) {
    size_t at = 0;
    for (int n = 0; at < utf8.size() && n < chars; ++n) {
        ++at;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
    }
    std::string cut(utf8.substr(0, at));
    if (at < utf8.size()) cut += kEllipsis;
    return cut;
}

}  // namespace

CToolTipShape ToolTipShape(int textChars, int screenWidth, int screenHeight, int pointerY, int charWidth,
                           int lineHeight) {
    charWidth = std::max(charWidth, 1);
    lineHeight = std::max(lineHeight, 1);
    CToolTipShape shape;
    const int widthPx = std::max(screenWidth - 2 * kScreenMargin - kFramePadding, charWidth);
    const int below = screenHeight - pointerY - kPointerRoom;
    const int above = pointerY - kPointerRoom / 4;
    const int heightPx = std::max(std::max(below, above) - 2 * kScreenMargin - kFramePadding, lineHeight);
    const int screenChars = std::max(widthPx / charWidth, 1);
    shape.maxLines = std::max(heightPx / lineHeight, 1);
    // Readable lines while they fit; wider lines, up to the screen's width, for a longer text
    // (with room for characters wider than the average and for the breaks between words).
    const long long text = std::max(textChars, 0);
    long long chars = kReadableChars;
    if ((text + kReadableChars - 1) / kReadableChars > shape.maxLines)
        chars = (text * 5 / 4 + shape.maxLines - 1) / shape.maxLines;
    shape.widthChars = static_cast<int>(std::clamp<long long>(chars, 1, screenChars));
    shape.maxChars = screenChars * kNarrowestPerAverage * shape.maxLines;
    return shape;
}

bool SetScreenToolTip(GtkTooltip* tooltip, GtkWidget* widget, std::string_view utf8) {
    if (utf8.empty()) return false;
    GdkDisplay* display = gtk_widget_get_display(widget);
    int pointerX = 0, pointerY = 0;
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
        gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &pointerX, &pointerY);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, pointerX, pointerY);
    GdkRectangle area{0, 0, 1024, 768};
    if (monitor) gdk_monitor_get_workarea(monitor, &area);

    PangoContext* context = gtk_widget_get_pango_context(widget);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
    const int charWidth = PANGO_PIXELS_CEIL(std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                                     pango_font_metrics_get_approximate_digit_width(metrics)));
    pango_font_metrics_unref(metrics);
    PangoLayout* probe = pango_layout_new(context);
    pango_layout_set_text(probe, "Xg", -1);
    int unused = 0, lineHeight = 0;
    pango_layout_get_pixel_size(probe, &unused, &lineHeight);
    g_object_unref(probe);

    // Characters, not bytes, for the shape; counting stops where the text would be cut anyway.
    const CToolTipShape first = ToolTipShape(static_cast<int>(std::min<size_t>(utf8.size(), 1u << 30)), area.width,
                                             area.height, pointerY - area.y, charWidth, lineHeight);
    const std::string text = CutToChars(utf8, first.maxChars);
    const glong chars = g_utf8_strlen(text.c_str(), -1);
    const CToolTipShape shape =
        ToolTipShape(static_cast<int>(chars), area.width, area.height, pointerY - area.y, charWidth, lineHeight);

    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), shape.widthChars);
    gtk_label_set_lines(GTK_LABEL(label), shape.maxLines);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_show(label);
    gtk_tooltip_set_custom(tooltip, label);
    return true;
}

namespace {

// Each time a window of the toolkit's tooltips is mapped (the toolkit keeps one and shows it again
// for every tooltip), it is given an empty input shape: the pointer's events go to the window
// below it.
gboolean ClickThroughOnMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    // The type is registered with the first tooltip.
    const GType type = g_type_from_name("GtkTooltipWindow");
    auto* object = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
    if (type && object && G_TYPE_CHECK_INSTANCE_TYPE(object, type)) {
        cairo_region_t* none = cairo_region_create();
        gtk_widget_input_shape_combine_region(GTK_WIDGET(object), none);
        cairo_region_destroy(none);
    }
    return TRUE;  // the hook stays
}

}  // namespace

void LetClicksThroughToolTips() {
    static const bool installed = [] {
        g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, ClickThroughOnMap, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace mq::ui
