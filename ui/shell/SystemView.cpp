#include "SystemView.h"

#include "CategoryChange.h"
#include "ProgramResources.h"
#include "WebLinks.h"

CSystemView::CSystemView() {
    // The page paints the whole view: no background is erased under it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void CSystemView::Fill(const CModuleMap& modules) {
    using namespace mq::shell;
    const CString page = MakeResUrl(mq::ui::IDR_SYSTEM_PAGE, mq::ui::kResTypeHtml);
    const CString href(u"href");
    const CString src(u"src");
    SetElementAttribute(u"ver", kProductVersion, 1);
    SetElementAttribute(u"rdate", kReleaseDate, 1);
    SetElementAttribute(u"appcopyright", kLegalNotice, 1);
    SetElementAttribute(u"appname", kProductName, 1);
    // Without a home page the page names none: its link stays empty and shows nothing.
    const CString home(kHomeAddress);
    if (!home.IsEmpty()) {
        SetElementAttribute(u"appsitename", home, 1);
        SetElementAttribute(u"appsiteurl", home, 0, &href);
    }
    SetElementAttribute(u"info_img", MakeResUrl(mq::ui::IDR_SYSTEM_PICTURE, mq::ui::kResTypePicture), 0, &src);
    SetElementAttribute(u"mlist", BuildModuleList(modules), 1);
    Navigate(page);
}
