/*
 * Holds the look table and maps link commands to addresses. LookFor looks ids up in the fixed
 * table and falls back to the default look. LinkTarget is the single mapping from command to
 * address; OpenLink and IsLinkCommandEnabled both derive from it, so a command with no target is
 * both disabled and inert. The remaining helpers test individual address fields, and
 * BugReportRecipient strips the mailto prefix.
 */
#include "LookAndLinks.h"

#include "CommonFunctions.h"
#include "ExceptionReport.h"
#include "ProgramUpdateInfo.h"
#include "WebLinks.h"

#include <algorithm>

namespace mq::shell {

namespace {

using Art = CLookDef::Art;

// Blue, Black, Silver and Aqua for 545-548; the desktop's own colours on the MSW art for 549; the
// classic grey on the MSW art for 542 and the AUI art's own for 540; 541, 543 and 544 (in no menu)
// pair the other art with the same schemes.
const CLookDef kLooks[] = {
    {540, Art::Aui, true, 0, 0, 0},
    {541, Art::Aui, false, 0xD4D0C8, 0x316AC5, 0x000000},
    {542, Art::Msw, false, 0xD4D0C8, 0x316AC5, 0x000000},
    {543, Art::Aui, false, 0xC2D8F1, 0xFFDF72, 0x000000},
    {544, Art::Aui, false, 0xD0D4DD, 0xFFDF72, 0x000000},
    {545, Art::Msw, false, 0xC2D8F1, 0xFFDF72, 0x000000},
    {546, Art::Msw, false, 0x535353, 0xFFBE50, 0xFFFFFF},
    {547, Art::Msw, false, 0xD0D4DD, 0xFFDF72, 0x000000},
    {548, Art::Msw, false, 0xB4E1E1, 0x78C8DC, 0x000000},
    {549, Art::Msw, true, 0, 0, 0},
};

}  // namespace

const CLookDef& LookFor(unsigned id) {
    for (const CLookDef& look : kLooks)
        if (look.id == id) return look;
    // An unknown id such as 600 yields look 545; because 545 is in the table, the recursion ends
    // after one step.
    return LookFor(kDefaultLook);
}

// The range is inclusive, 540 through 549.
bool IsLookCommand(int id) { return id >= static_cast<int>(kFirstLook) && id <= static_cast<int>(kLastLook); }

CWebLinkAddresses CWebLinkAddresses::Program() {
    // Aggregate initialisation is positional, so this order must match the field order of
    // CWebLinkAddresses.
    return {kHomeAddress,      kBlogAddress,    kOnlineHelpAddress,  kContactAddress,
            kTemplatesAddress, kUpdatesAddress, kSupportMailAddress, kProgramDescriptionAddress};
}

const std::vector<int>& LinkCommands() {
    static const std::vector<int> commands = {508, 588, 517, 511, 512, 513, 510, 520};
    return commands;
}

CString LinkTarget(int command, const CWebLinkAddresses& addresses) {
    switch (command) {
        case 508:
        // Both commands open the blog.
        case 588: return addresses.blog;
        case 517: return addresses.onlineHelp;
        case 511: return addresses.home;
        case 512: return addresses.contact;
        case 513: return addresses.templates;
        case 510: return addresses.supportMail;
        // The updates page is opened through UpdatesPageQuery rather than directly.
        case 520: return UpdatesPageQuery(addresses.updates);
        default: return CString();
    }
}

bool OpenLink(int command, const CWebLinkAddresses& addresses) {
    const CString target = LinkTarget(command, addresses);
    // An empty target returns false before the opener is called.
    return !target.IsEmpty() && CCommonFunctions::ShellExecuteFile(target);
}

bool IsLinkCommandEnabled(int command, const CWebLinkAddresses& addresses) {
    return !LinkTarget(command, addresses).IsEmpty();
}

bool ShowsCaptionBar(const CWebLinkAddresses& addresses) { return !addresses.blog.IsEmpty(); }

CString BugReportRecipient(const CWebLinkAddresses& addresses) {
    // A "mailto:" support link is reduced to the bare address; an empty link gives an empty
    // recipient.
    return CExceptionReport::MailAddressOf(addresses.supportMail);
}

bool RunsUpdateCheck(const CWebLinkAddresses& addresses) { return !addresses.programDescription.IsEmpty(); }

}  // namespace mq::shell
