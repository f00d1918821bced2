#include "AnchorLayout.h"

namespace {

mq::ui::CLayoutRect ClientRect(wxWindow* w) {
    const wxSize size = w->GetClientSize();
    return {0, 0, size.x, size.y};
}

}  // namespace

bool CAnchorLayout::Init(wxWindow* dialog) {
    if (!dialog) return false;
    m_dialog = dialog;
    m_client = ClientRect(dialog);
    return true;
}

bool CAnchorLayout::AddWindow(wxWindow* child, uint32_t flags) {
    if (!m_dialog || !child || child->GetParent() != m_dialog.get()) return false;
    const wxRect r = child->GetRect();
    m_items.push_back({child, flags, {r.x, r.y, r.x + r.width, r.y + r.height}});
    return true;
}

bool CAnchorLayout::AddControl(int id, uint32_t flags) {
    if (!m_dialog) return false;
    return AddWindow(m_dialog->FindWindow(id), flags);
}

bool CAnchorLayout::Resize(bool repaint) {
    if (!m_dialog) return false;
    const mq::ui::CLayoutRect now = ClientRect(m_dialog);
    // A client area in which a child would get no room is passed over: the rectangles follow
    // from the last one laid out once a usable one comes.
    for (const CAnchorItem& item : m_items) {
        if (item.window && !mq::ui::AnchorKeepsRoom(item.flags, item.rect, m_client, now)) return false;
    }
    for (CAnchorItem& item : m_items) {
        mq::ui::ApplyAnchor(item.flags, item.rect, m_client, now);
        if (!item.window) continue;
        item.window->SetSize(item.rect.left, item.rect.top, std::max(0, item.rect.Width()),
                             std::max(0, item.rect.Height()), wxSIZE_ALLOW_MINUS_ONE);
        if (repaint) item.window->Refresh();
    }
    m_client = now;
    return true;
}
