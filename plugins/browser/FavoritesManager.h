// The user's favourites for the built-in browser: the Internet shortcut files (".url") of the
// favourites folder, read into a tree with one command id per shortcut, offered as a menu model
// or a tree model, and turned back into an address by command id. The favourites are only read.
//
// QLMain reaches this part of the Tervane plug-in object and calls it through its table of
// virtual operations, so the order of the virtual operations below is part of the interface.
// All operations run on QLMain's user-interface thread.
#pragma once

#include "CString.h"
#include "Handles.h"
#include "Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The icons the favourites use, as kinds that the window layer maps to real icons.
enum class FavoriteIconKind {
    Folder,    // a folder
    Document,  // a shortcut: the document icon for its address's extension
};

struct CFavoriteIcon {
    FavoriteIconKind m_Kind = FavoriteIconKind::Folder;
    CString m_strExtension;  // for a document: the address's extension with its dot in small letters, or empty
};

// The favourites' icon list: an image index is a position in `m_Icons`.
struct CFavoritesImageList {
    std::vector<CFavoriteIcon> m_Icons;
    int m_nIconWidth = 16;
    int m_nIconHeight = 16;
};

struct CIconSize {
    int cx = 0;
    int cy = 0;
};

class CFavorit;

// One row of the favourites tree model: the window layer turns it into a tree item.
struct CFavoritesTreeItem {
    CString m_strText;
    int m_nImage = -1;                  // image and selected image
    const CFavorit* m_pNode = nullptr;  // the favourite or folder, owned by the manager
    std::vector<CFavoritesTreeItem> m_Children;
};

struct CFavoritesTreeModel {
    const CFavoritesImageList* m_pImageList = nullptr;
    std::vector<CFavoritesTreeItem> m_Items;
};

// What a scan shares between the levels of the tree.
struct CFavoritesScan {
    uint64_t m_nNextId = 0;  // the command id the next shortcut gets
    uint64_t m_nLastId = 0;  // the last command id that may be given
    int m_nFolderImage = -1;
    int m_nUrlImage = -1;                      // the first image found for a shortcut
    std::map<CString, int> m_ExtensionImages;  // address extension -> image index
    std::map<UINT, int> m_IdImages;            // command id -> image index
    CFavoritesImageList* m_pImageList = nullptr;
};

// One favourite (a shortcut) or one folder.
class CFavorit {
public:
    CFavorit() = default;  // the root: no name, no address, id 0, image -1
    CFavorit(const CString& name, int image, const CString& url, UINT id);
    CFavorit(const CFavorit&) = delete;
    CFavorit& operator=(const CFavorit&) = delete;

    // Lists the folder (sorted by name ignoring case; folder links are not followed) into the
    // children: a node per ".url" file with the next command id, and a node per sub-folder,
    // scanned in turn and placed right after the last sub-folder (at the end while there is
    // none). Stops once the ids are used up. False when the folder cannot be listed.
    bool ScanFolder(const std::string& folder, CFavoritesScan& scan, int depth = 0);
    void BuildMenuLevel(std::vector<CMenuEntry>& entries) const;
    void FillTreeLevel(std::vector<CFavoritesTreeItem>& items) const;
    // Depth first: the node itself, then its children in order. Null when none has the id.
    const CFavorit* FindById(UINT id) const;

    CString m_strName;
    CString m_strUrl;
    UINT m_nCommandId = 0;  // 0 for a folder and the root
    int m_nImage = -1;
    std::vector<std::unique_ptr<CFavorit>> m_Children;
};

class CFavoritesManager {
public:
    // The registry key and value that name the favourites folder.
    static constexpr const char16_t* kShellFoldersKey =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static constexpr const char16_t* kFavoritesValue = u"Favorites";

    CFavoritesManager() = default;
    ~CFavoritesManager() = default;  // not virtual: the part is never deleted through a base pointer
    CFavoritesManager(const CFavoritesManager&) = delete;
    CFavoritesManager& operator=(const CFavoritesManager&) = delete;

    // Reads the favourites folder ("Favorites" in the registry store, %VAR% expanded) into the
    // tree with the command ids firstId..lastId, replacing what an earlier load read. False,
    // with an empty tree, when the key or the value is missing or empty; a folder that cannot
    // be listed gives an empty tree and true.
    virtual bool Load(UINT firstId, UINT lastId);
    // Replaces the menu's entries by the tree: a sub-menu (id 0, possibly without entries) per
    // folder and an entry per shortcut with its command id, its name as text and its address
    // as data. False for a null menu.
    virtual bool BuildMenu(CMenuModel* menu);
    // Replaces the tree model's items by the tree and gives it the icon list.
    virtual void FillTree(CFavoritesTreeModel* tree);
    // Null until Load.
    virtual const CFavoritesImageList* GetImageList();
    virtual CIconSize GetIconSize();
    virtual int GetFolderIconIndex();
    virtual int GetUrlIconIndex();
    // The image index of the command's shortcut; -1 when no shortcut has the id.
    virtual int IndexFromCommand(UINT id);
    // The address of the command's shortcut; empty for 0 or an id no shortcut has.
    virtual CString GetUrlById(UINT id);

    const CFavorit& GetRoot() const { return m_Root; }
    // "%NAME%" replaced by the environment variable; unknown names stay as they are.
    static CString ExpandEnvironmentStrings(const CString& text);

protected:
    CFavorit m_Root;
    CFavoritesImageList m_ImageList;
    bool m_bLoaded = false;
    CFavoritesScan m_Scan;
};

namespace mq {
// The value of `key` in `section` of an INI text (sections and keys compare ignoring case;
// a byte order mark selects UTF-8 or UTF-16, otherwise UTF-8, else Windows-1252). The value is
// trimmed and loses one pair of enclosing quotes. False when there is no such key.
bool ReadIniValue(const std::string& bytes, const CString& section, const CString& key, CString& value);
}  // namespace mq
