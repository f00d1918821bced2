// What the archived page view decides without a window: which addresses are pages on disk,
// which navigations it lets through, what an address typed into the archive's address box
// opens. Stored pages come from anywhere: the view shows files inside the archive folder (once
// links and ".." are resolved), the program's own pages, and the web addresses the user asked
// for (a link followed, the address box, Back, Forward, Refresh) with their server redirects.
// Everything else, a page's automatic navigations (meta refresh) included, is refused.
#pragma once

#include "CString.h"
#include "WebViewDecisions.h"

#include <optional>
#include <string>
#include <string_view>

namespace mq::archive {

// True for an address of a page on disk: an absolute path or one holding "file://", and none of
// the program's scheme ("qlres:"), "about:blank" or "javascript:void" (case-sensitive, anywhere).
bool IsOwnPageUrl(const CString& address);

// "file://" and the path with every byte but unreserved ones and "/" percent-encoded.
std::string FileUrlFromPath(std::string_view path);
// The decoded path of a "file:" address on this machine (no host, or "localhost"), without its
// query or fragment; none for anything else or a path holding a NUL.
std::optional<std::string> PathFromFileUrl(std::string_view url);

// The archive folder the view may show files from, resolved once it exists (the first run may
// create it after the view was told about it).
class CArchiveFolder {
public:
    CArchiveFolder() = default;
    explicit CArchiveFolder(const CString& folder);
    // The resolved path of the regular file `path` names when it lies inside the folder; none
    // when it is outside, missing, not a regular file, or the folder itself does not exist.
    std::optional<std::string> FileInside(const std::string& path) const;
    // The same for a "file:" address.
    std::optional<std::string> UrlInside(std::string_view url) const;

private:
    std::string m_strFolder;
    mutable std::string m_strResolved;  // empty until the folder exists
};

// The view's answer to one navigation, for the archive folder `folder`.
mq::ui::ENavigationAction DecideArchiveNavigation(const mq::ui::CNavigationRequest& request,
                                                  const CArchiveFolder& folder);

// What the archive's address box opens for `text`: a file inside the archive (a path or a
// "file:" address) as its "file:" address, an http or https address as it stands; empty when
// the text is refused.
std::string ArchiveGoTarget(const CString& text, const CArchiveFolder& folder);

}  // namespace mq::archive
