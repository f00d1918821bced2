// The main window's looks and web links as data. A look (command 540-549) is a ribbon art
// provider with one of the project's colour schemes; "ApplicationLook" in the program key keeps
// the choice. A link command opens one of the maker's addresses (WebLinks.h); a command whose
// address is empty is disabled.
#pragma once

#include "CString.h"

#include <cstdint>
#include <vector>

namespace mq::shell {

inline constexpr unsigned kFirstLook = 540;
inline constexpr unsigned kLastLook = 549;
inline constexpr unsigned kDefaultLook = 545;

struct CLookDef {
    unsigned id;
    enum class Art { Msw, Aui } art;
    // The scheme's three colours (0xRRGGBB); a look of the desktop's own colours has none.
    bool desktopColours;
    uint32_t primary, secondary, tertiary;
};

// The look a stored or chosen value shows: its own for 540-549, else the default's (545).
const CLookDef& LookFor(unsigned id);
bool IsLookCommand(int id);

// The maker's addresses the link commands open, the update check reads and the bug report is
// sent to (the program's are WebLinks.h's).
struct CWebLinkAddresses {
    CString home, blog, onlineHelp, contact, templates, updates, supportMail, programDescription;
    static CWebLinkAddresses Program();
};
// The link commands: 508 and 588 blog, 517 online help, 511 home page, 512 contact page, 513
// templates, 510 support mail, 520 the updates page with the version query.
const std::vector<int>& LinkCommands();
// What a link command opens; empty when its address is empty (the command is then disabled) or
// for another command.
CString LinkTarget(int command, const CWebLinkAddresses& addresses);
// Opens a link command's target through the desktop's opener, never waiting for it; false when
// the command has no address or the opener could not be started.
bool OpenLink(int command, const CWebLinkAddresses& addresses);

// What the windows make of missing addresses. A link command is enabled only with a target. The
// caption bar's only content is the blog message: it shows only while there is a blog. The bug
// report goes to the support mailbox, or opens without a recipient when there is none. The update
// check runs only with a program description to read.
bool IsLinkCommandEnabled(int command, const CWebLinkAddresses& addresses);
bool ShowsCaptionBar(const CWebLinkAddresses& addresses);
CString BugReportRecipient(const CWebLinkAddresses& addresses);
bool RunsUpdateCheck(const CWebLinkAddresses& addresses);

}  // namespace mq::shell
