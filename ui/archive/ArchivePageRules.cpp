/*
 * Converts between paths and "file:" addresses, checks that a file lies inside the archive folder
 * once its path is resolved, and picks the action for each navigation of the archived page view.
 * DecideArchiveNavigation and ArchiveGoTarget both pass file addresses through CArchiveFolder,
 * whose UrlInside decodes them with PathFromFileUrl before FileInside resolves them and checks the
 * prefix. Navigations that the archive rules do not settle go on to mq::ui::DecideNavigation.
 */
#include "ArchivePageRules.h"

#include "FileSystem.h"

#include <sys/stat.h>

namespace mq::archive {
namespace {

using mq::ui::CNavigationRequest;
using mq::ui::ENavigationAction;

// These characters and "/" are the only ones FileUrlFromPath leaves unencoded.
bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Returns -1 for a non-hex character, which makes PathFromFileUrl keep the "%" as written.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsWebAddress(std::string_view url) {
    const std::string scheme = mq::ui::UrlScheme(url);
    return scheme == "http" || scheme == "https";
}

}  // namespace

bool IsOwnPageUrl(const CString& address) {
    const bool onDisk = address.Left(1) == CString(u"/") || address.Find(u"file://") >= 0;
    return onDisk && address.Find(u"qlres:") < 0 && address.Find(u"about:blank") < 0 &&
           address.Find(u"javascript:void") < 0;
}

std::string FileUrlFromPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) || c == '/') {
            url += c;
        } else {
            url += '%';
            // The byte is taken as unsigned, so a space (0x20) becomes "%20" and the UTF-8 byte
            // 0xC3 becomes "%C3", high nibble first.
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

std::optional<std::string> PathFromFileUrl(std::string_view url) {
    if (mq::ui::UrlScheme(url) != "file") return std::nullopt;
    url.remove_prefix(url.find(':') + 1);
    url = url.substr(0, url.find_first_of("?#"));
    // The host must be empty or "localhost": "///a" and "//localhost/a" both leave "/a", while
    // "//host/a" or "//host" is refused.
    if (url.substr(0, 2) == "//") {
        url.remove_prefix(2);
        const size_t slash = url.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = url.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        url.remove_prefix(slash);
    }
    if (url.empty() || url[0] != '/') return std::nullopt;
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        // Only a "%" followed by two hex digits is decoded; "%2G", or a "%4" at the very end,
        // stays as written.
        if (url[i] == '%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 && HexValue(url[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
            i += 2;
        } else {
            path += url[i];
        }
    }
    // A decoded "%00" would cut the path short in the C calls it reaches through c_str(), so such
    // a path is refused.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

CArchiveFolder::CArchiveFolder(const CString& folder) : m_strFolder(folder.ToUtf8()) {}

std::optional<std::string> CArchiveFolder::FileInside(const std::string& path) const {
    // The folder is resolved lazily, and again on each call while the result is still empty, so a
    // folder created after construction is picked up.
    if (m_strResolved.empty() && !m_strFolder.empty()) m_strResolved = mq::fs::RealPath(m_strFolder);
    if (m_strResolved.empty() || path.empty() || path[0] != '/') return std::nullopt;
    const std::string resolved = mq::fs::RealPath(path);
    // A prefix test on resolved paths: with the folder "/arch", "/arch/x" passes, "/archive/x"
    // fails the separator check and "/arch" itself fails the length check; a folder of "/" needs
    // no separator after it.
    if (resolved.size() <= m_strResolved.size() + 1 || resolved.compare(0, m_strResolved.size(), m_strResolved) != 0 ||
        (m_strResolved != "/" && resolved[m_strResolved.size()] != '/'))
        return std::nullopt;
    struct stat info {};
    // The resolved path is what is stat'ed and returned, so only regular files are shown.
    if (stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return resolved;
}

std::optional<std::string> CArchiveFolder::UrlInside(std::string_view url) const {
    const std::optional<std::string> path = PathFromFileUrl(url);
    return path ? FileInside(*path) : std::nullopt;
}

ENavigationAction DecideArchiveNavigation(const CNavigationRequest& request, const CArchiveFolder& folder) {
    // Asked for: the view's own loads, its history, a link the user followed.
    const bool asked = request.fromProgram || request.historyLoad || request.userGesture;
    if (mq::ui::UrlScheme(request.url) == "file") {
        // A file address passes only when it was asked for, is not a redirect and lies inside the
        // archive; a new-window request opens it in this view instead.
        if (request.redirect || !asked || !folder.UrlInside(request.url)) return ENavigationAction::Ignore;
        return request.newWindow ? ENavigationAction::OpenInView : ENavigationAction::Allow;
    }
    if (IsWebAddress(request.url)) {
        // A web address in a new window needs a user gesture; otherwise a load that nobody asked
        // for is dropped unless it is a redirect.
        if (request.newWindow) return request.userGesture ? ENavigationAction::OpenInView : ENavigationAction::Ignore;
        if (!asked && !request.redirect) return ENavigationAction::Ignore;
    }
    // Every other address, and web addresses that passed the checks above, go to the general
    // navigation rules.
    return mq::ui::DecideNavigation(request, false);
}

std::string ArchiveGoTarget(const CString& text, const CArchiveFolder& folder) {
    // The text is trimmed first; an http or https address is returned as typed, without any check
    // against the archive.
    const std::string address = CString(text).Trim().ToUtf8();
    if (IsWebAddress(address)) return address;
    std::optional<std::string> file;
    if (!address.empty() && address[0] == '/')
        file = folder.FileInside(address);
    else if (mq::ui::UrlScheme(address) == "file")
        file = folder.UrlInside(address);
    // A file found is returned as the percent-encoded "file:" address of its resolved path; an
    // empty string means refused.
    return file ? FileUrlFromPath(*file) : std::string();
}

}  // namespace mq::archive
