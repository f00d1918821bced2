/*
 * Registers the training tips' texts as resource strings and turns a main view number, plus the
 * state of that view's information record, into the setup the frame applies when the ribbon's
 * category changes. CategorySetup starts from the defaults of CCategorySetup, takes the view's
 * accelerator table from the command table, and then picks the toolbar, the pane template and the
 * tips for each view. BuildModuleList formats the module lines of the system page.
 */
#include "CategoryChange.h"

#include "CommandTable.h"
#include "CommonFunctions.h"
#include "ResStrings.h"

namespace mq::shell {
namespace {

// Each CTipDef names a pair of these ids, title first and text second; for example, tip 574 has
// the text 533.
const ResStringEntry kStrings[] = {
    {579, u"Navigate with tab view"},
    {539, u"Click on tabs for change view."},
    {574, u"It's vigilets list"},
    {533, u"The vigilets can be downloading Web pages, analyze them, show alerts and more."},
    {575, u"Create vigilet"},
    {535,
     u"Click the \"New\" button for creation of new vigilet or the \"Change\" button for editing of existing "
     u"vigilet."},
    {578, u"Create vigilet quickly!"},
    {538,
     u"Click the \"Web task constructor\" button for creation of new vigilet in our visual Web task editor. You "
     u"should open Web page in Web browser for enable button."},
    {576, u"It's Archive of Web page snapshots"},
    {534, u"The any vigilets can save downloaded Web pages as snapshots. You can open them in any time!"},
    {577, u"Grouping snapshots"},
    {537, u"You can use groupings for different display of snapshots."},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

}  // namespace

CTipDef CommonCategoryTip() { return {579, 539, ETipAnchor::Ribbon, 160, 40}; }

CCategorySetup CategorySetup(int view, const CInfoState& info) {
    CCategorySetup setup;
    // A view outside 0-3 keeps every default: no toolbar, template kInfoTemplateNone, no record,
    // accelerator table 0 and no tips.
    if (view < 0 || view > 3) return setup;
    // This runs before the switch, so view 2 also asks for its table and gets 0 (none) from
    // AcceleratorTableOfView.
    setup.accelTable = AcceleratorTableOfView(view);
    switch (view) {
        case 0:
            setup.infoWithRecord = info.hasName;
            setup.infoTemplate = info.hasName ? kInfoTemplateVigilet : kInfoTemplateNone;
            setup.tips = {{574, 533, ETipAnchor::ListView, 30, 30}, {575, 535, ETipAnchor::Ribbon, 50, 100}};
            break;
        case 1:
            setup.webToolbar = true;
            setup.infoWithRecord = info.hasUrl;
            setup.infoTemplate = info.hasUrl ? kInfoTemplateUrl : kInfoTemplateNone;
            setup.tips = {{578, 538, ETipAnchor::Ribbon, 50, 100}};
            break;
        // The system page gets only the defaults.
        case 2: break;
        case 3:
            setup.archiveToolbar = true;
            setup.infoWithRecord = info.hasName || info.hasUrl;
            // The address wins over the name. Both set gives kInfoTemplateUrl, only a name gives
            // kInfoTemplateName, and neither gives kInfoTemplateNone with infoWithRecord false.
            setup.infoTemplate = info.hasUrl ? kInfoTemplateUrl : info.hasName ? kInfoTemplateName : kInfoTemplateNone;
            setup.tips = {{576, 534, ETipAnchor::ArchivePane, 50, 100}, {577, 537, ETipAnchor::Ribbon, 250, 100}};
            break;
        default: break;
    }
    return setup;
}

CString BuildModuleList(const CModuleMap& modules) {
    // The list starts with a line feed, so an empty module map yields just "\n".
    CString list(u"\n");
    for (const auto& [code, module] : modules)
        list.AppendFormat(u"%s %s\n", module.m_strName, CCommonFunctions::GetFileVersion(module.m_strLibraryPath));
    return list;
}

}  // namespace mq::shell
