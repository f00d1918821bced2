/*
 * Builds a tree of the current user's favorites. The folder comes from the registry's
 * shell-folders key, environment references are expanded, and .url shortcut files are read as INI
 * text to get their URL. Load resets all state and then scans recursively with one CFavoritesScan.
 * The scan hands out command ids from firstId up to lastId, adds one icon for each new address
 * extension, and records each id's icon. BuildMenu, FillTree and the id lookups then read the tree
 * and scan that the last Load left.
 */
#include "FavoritesManager.h"

#include "CommonFunctions.h"
#include "FileSystem.h"
#include "Registry.h"
#include "Text.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A shortcut file larger than this is not read.
constexpr uint64_t kMaxShortcutBytes = 1024u * 1024u;
// Folders nested deeper than this are left without entries.
constexpr int kMaxFolderDepth = 64;

// ASCII comparison ignoring case, so "X.URL" matches ".url".
bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           mq::EqualsNoCaseAscii(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// The extension of an address as a path splitter takes it: from the last "." after the last
// "/" or "\", empty when there is none. In small letters: ".HTM" shows the icon of ".htm".
CString AddressExtension(const CString& url) {
    const int slash = std::max(url.ReverseFind(u'/'), url.ReverseFind(u'\\'));
    const int dot = url.ReverseFind(u'.');
    CString extension = dot > slash ? url.Mid(dot) : CString();
    for (int i = 0; i < extension.GetLength(); ++i)
        if (extension[i] >= u'A' && extension[i] <= u'Z') extension.SetAt(i, char16_t(extension[i] + 32));
    return extension;
}

// The UTF-8 mark is dropped before decoding. The UTF-16 forms start at byte 2 to skip their mark,
// and an odd trailing byte is dropped. Text without a mark goes to DecodeCharset with no charset
// name.
std::u16string DecodeIniBytes(const std::string& bytes) {
    const auto starts = [&](std::string_view bom) { return bytes.compare(0, bom.size(), bom) == 0; };
    const auto utf16 = [&](bool bigEndian) {
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            text += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
        }
        return text;
    };
    if (starts("\xEF\xBB\xBF")) return mq::Utf8ToUtf16(std::string_view(bytes).substr(3));
    if (starts("\xFF\xFE")) return utf16(false);
    if (starts("\xFE\xFF")) return utf16(true);
    return mq::DecodeCharset(bytes, "");
}

CString ReadShortcutUrl(const std::string& path) {
    std::string bytes;
    CString url;
    // Reads at most kMaxShortcutBytes. A failed read or a missing key leaves the URL empty.
    if (mq::fs::ReadFile(path, bytes, kMaxShortcutBytes)) mq::ReadIniValue(bytes, u"InternetShortcut", u"URL", url);
    return url;
}

}  // namespace

namespace mq {

bool ReadIniValue(const std::string& bytes, const CString& section, const CString& key, CString& value) {
    const CString text(DecodeIniBytes(bytes));
    bool inSection = false;
    int pos = 0;
    // The `<=` lets a last line with no '\n' be read. A text ending in '\n' adds one empty line,
    // which is skipped.
    while (pos <= text.GetLength()) {
        int end = text.Find(u'\n', pos);
        if (end < 0) end = text.GetLength();
        CString line = text.Mid(pos, end - pos);
        pos = end + 1;
        line.Trim();
        if (line.IsEmpty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            const int close = line.Find(u']');
            // A header with no ']' takes the rest of the line as its name.
            CString name = close > 0 ? line.Mid(1, close - 1) : line.Mid(1);
            inSection = name.Trim().CompareNoCase(section) == 0;
            continue;
        }
        const int equals = line.Find(u'=');
        if (!inSection || equals < 0) continue;
        CString name = line.Left(equals);
        if (name.Trim().CompareNoCase(key) != 0) continue;
        CString found = line.Mid(equals + 1);
        found.Trim();
        if (found.GetLength() >= 2 && (found[0] == u'"' || found[0] == u'\'') &&
            found[found.GetLength() - 1] == found[0])
            found = found.Mid(1, found.GetLength() - 2);
        value = found;
        return true;
    }
    return false;
}

}  // namespace mq

// ---- CFavorit ----

CFavorit::CFavorit(const CString& name, int image, const CString& url, UINT id)
    : m_strName(name), m_strUrl(url), m_nCommandId(id), m_nImage(image) {}

bool CFavorit::ScanFolder(const std::string& folder, CFavoritesScan& scan, int depth) {
    std::vector<mq::fs::DirEntry> entries;
    // A folder nested too deep, or one that cannot be listed, returns false and keeps no entries.
    if (depth > kMaxFolderDepth || !mq::fs::ListDirectory(folder, entries)) return false;
    // A sub-folder goes right after the last sub-folder, or at the end while there is none yet.
    std::ptrdiff_t lastFolder = -1;
    for (const mq::fs::DirEntry& entry : entries) {
        // Once the ids are used up, the scan stops for folders and shortcuts alike.
        if (scan.m_nNextId > scan.m_nLastId) break;  // the command ids are used up
        const std::string path = mq::fs::Join(folder, entry.name);
        if (entry.type == mq::fs::EntryType::Directory) {
            auto node = std::make_unique<CFavorit>(CString(entry.name), scan.m_nFolderImage, CString(), 0);
            // The result is ignored, so an unreadable sub-folder still shows, but empty.
            node->ScanFolder(path, scan, depth + 1);
            // Folders stay ahead of the shortcuts that follow them. For entries a.url, D1, b.url,
            // D2: [a], then [a, D1], then [a, D1, b], then [a, D1, D2, b].
            lastFolder = lastFolder < 0 ? static_cast<std::ptrdiff_t>(m_Children.size()) : lastFolder + 1;
            m_Children.insert(m_Children.begin() + lastFolder, std::move(node));
            continue;
        }
        // A symbolic link to a file counts as a file.
        const bool file = entry.type == mq::fs::EntryType::File ||
                          (entry.type == mq::fs::EntryType::Symlink && !entry.linkToDirectory);
        if (!file || !EndsWithNoCase(entry.name, ".url")) continue;

        const CString url = ReadShortcutUrl(path);
        const CString extension = AddressExtension(url);
        int image = 0;
        // One icon per lower-case extension. Without an image list, the image stays 0.
        const auto known = scan.m_ExtensionImages.find(extension);
        if (known != scan.m_ExtensionImages.end()) {
            image = known->second;
        } else if (scan.m_pImageList) {
            image = static_cast<int>(scan.m_pImageList->m_Icons.size());
            scan.m_pImageList->m_Icons.push_back(CFavoriteIcon{FavoriteIconKind::Document, extension});
            scan.m_ExtensionImages[extension] = image;
            // Only the first icon added, while m_nUrlImage is still -1, becomes the URL icon.
            if (scan.m_nUrlImage == -1) scan.m_nUrlImage = image;
        }
        const UINT id = static_cast<UINT>(scan.m_nNextId++);
        // Drops the 4 characters of ".url".
        const CString name(std::string_view(entry.name).substr(0, entry.name.size() - 4));
        m_Children.push_back(std::make_unique<CFavorit>(name, image, url, id));
        scan.m_IdImages[id] = image;
    }
    return true;
}

void CFavorit::BuildMenuLevel(std::vector<CMenuEntry>& entries) const {
    for (const auto& child : m_Children) {
        CMenuEntry entry;
        entry.text = child->m_strName;
        // Command id 0 marks a folder; shortcuts carry the ids handed out by the scan.
        if (child->m_nCommandId != 0) {
            entry.id = child->m_nCommandId;
            entry.data = child->m_strUrl;
        } else {
            child->BuildMenuLevel(entry.children);
        }
        entries.push_back(std::move(entry));
    }
}

void CFavorit::FillTreeLevel(std::vector<CFavoritesTreeItem>& items) const {
    for (const auto& child : m_Children) {
        CFavoritesTreeItem item;
        item.m_strText = child->m_strName;
        item.m_nImage = child->m_nImage;
        item.m_pNode = child.get();
        child->FillTreeLevel(item.m_Children);
        items.push_back(std::move(item));
    }
}

// Searches depth first and returns the first node with the id. The root and folders have id 0.
const CFavorit* CFavorit::FindById(UINT id) const {
    if (m_nCommandId == id) return this;
    for (const auto& child : m_Children)
        if (const CFavorit* found = child->FindById(id)) return found;
    return nullptr;
}

// ---- CFavoritesManager ----

CString CFavoritesManager::ExpandEnvironmentStrings(const CString& text) {
    CString out;
    int pos = 0;
    // Replaces each %NAME% whose variable is set. For "%NOPE%X%HOME%" with only HOME=/h set, the
    // result is "%NOPE%X/h". An empty name ("%%") is kept as it stands.
    while (pos < text.GetLength()) {
        const int open = text.Find(u'%', pos);
        const int close = open < 0 ? -1 : text.Find(u'%', open + 1);
        if (close < 0) break;
        out += text.Mid(pos, open - pos);
        const CString name = text.Mid(open + 1, close - open - 1);
        const char* value = name.IsEmpty() ? nullptr : std::getenv(name.ToUtf8().c_str());
        if (value) {
            out += CString(value);
            pos = close + 1;
        } else {
            // Unknown: the first "%" stays, the second may open the next name.
            out += text.Mid(open, close - open);
            pos = close;
        }
    }
    // The rest after the last pair is kept, including a lone "%".
    out += text.Mid(pos);
    return out;
}

bool CFavoritesManager::Load(UINT firstId, UINT lastId) {
    // Everything is reset first, so after a failed Load the tree is empty and GetImageList returns
    // null.
    m_Root.m_Children.clear();
    m_ImageList = CFavoritesImageList();
    m_Scan = CFavoritesScan();
    m_bLoaded = false;

    using namespace mq::registry;
    if (!KeyExists(Root::CurrentUser, kShellFoldersKey)) return false;
    const auto value = ReadString(Root::CurrentUser, kShellFoldersKey, kFavoritesValue);
    const CString folder = value ? ExpandEnvironmentStrings(*value) : CString();
    if (folder.IsEmpty()) return false;

    m_bLoaded = true;
    // The folder icon is always index 0.
    m_ImageList.m_Icons.push_back(CFavoriteIcon{FavoriteIconKind::Folder, CString()});
    m_Scan.m_nFolderImage = 0;
    m_Scan.m_pImageList = &m_ImageList;
    m_Scan.m_nNextId = firstId;
    m_Scan.m_nLastId = lastId;
    // Returns true once the folder is known, even when the scan itself fails.
    m_Root.ScanFolder(folder.ToUtf8(), m_Scan);
    return true;
}

bool CFavoritesManager::BuildMenu(CMenuModel* menu) {
    if (!menu) return false;
    menu->Clear();
    m_Root.BuildMenuLevel(menu->entries);
    return true;
}

void CFavoritesManager::FillTree(CFavoritesTreeModel* tree) {
    if (!tree) return;
    tree->m_Items.clear();
    // The tree gets a null image list when nothing is loaded.
    tree->m_pImageList = GetImageList();
    m_Root.FillTreeLevel(tree->m_Items);
}

const CFavoritesImageList* CFavoritesManager::GetImageList() { return m_bLoaded ? &m_ImageList : nullptr; }

CIconSize CFavoritesManager::GetIconSize() {
    return m_bLoaded ? CIconSize{m_ImageList.m_nIconWidth, m_ImageList.m_nIconHeight} : CIconSize{};
}

int CFavoritesManager::GetFolderIconIndex() { return m_Scan.m_nFolderImage; }

int CFavoritesManager::GetUrlIconIndex() { return m_Scan.m_nUrlImage; }

int CFavoritesManager::IndexFromCommand(UINT id) {
    const auto found = m_Scan.m_IdImages.find(id);
    // Returns -1 for an id that no shortcut received.
    return found == m_Scan.m_IdImages.end() ? -1 : found->second;
}

CString CFavoritesManager::GetUrlById(UINT id) {
    // Id 0 would match the root and the folders, so it is answered with an empty string.
    if (id == 0) return CString();
    const CFavorit* found = m_Root.FindById(id);
    return found ? found->m_strUrl : CString();
}
