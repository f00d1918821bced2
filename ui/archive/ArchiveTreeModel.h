// The snapshot archive tree without a window: which nodes the archive pane shows for a grouping
// (by date, by vigilet name, by web address) and a sort direction, where a run that arrives
// later goes, which node "View vigilet snapshots" opens and where Previous and Next lead.
//
// The model never reads the result store in place beyond one short copy: CArchiveTreeSource
// takes what the tree shows under the store's lock, file tests happen afterwards without it,
// and the tree is computed from that copy. The store's own order (each vigilet's runs newest
// first, as the analysis plug-in needs) is never changed here; the tree sorts copies.
//
// The tree itself is reached through IArchiveTree: the pane's column tree in the program, a
// plain in-memory tree (CArchiveMemoryTree) in tests and benchmarks.
//
// Item data: -1 a top-level group (a date bucket or a vigilet), -2 a run node or an address
// node, 0 or more a result node holding the store's 64-bit result reference.
#pragma once

#include "CString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CResultArchivePreviewVariants;

namespace mq::archive {

inline constexpr int64_t kGroupNode = -1;
inline constexpr int64_t kRunNode = -2;

// Images of the tree's image list.
enum EArchiveImage {
    kImageNameRun = 0,    // run node in the name grouping
    kImageDateGroup = 1,  // date bucket
    kImageUnused = 2,
    kImageResult = 3,        // result of any other type
    kImageHtmlResult = 4,    // result of type Html
    kImageRunOrGroup = 5,    // run node in the date grouping, vigilet node, address node
    kImageElementResult = 6  // result of type PageElement
};

// What the tree shows of one result and one run, copied from the store.
struct CArchiveResultView {
    CString name;
    CString param;
    CString shortText;
    CString fullPath;
    int32_t type = 0;
    bool deleted = false;
    bool exists = false;  // the file was there when the copy's files were tested
};

struct CArchiveRunView {
    CString name;
    CString gtid;
    CString dateText;
    uint64_t dateKey = 0;  // the parsed date, comparable; 0 for none
    bool deleted = false;
    std::vector<CArchiveResultView> results;
};

// The part of the result store the tree shows.
struct CArchiveTreeSource {
    uint64_t generation = 0;
    std::vector<CArchiveRunView> runs;  // by snapshot index
    // Today, Yesterday, Last week, This month, Older.
    std::array<std::vector<int32_t>, 5> buckets;
    std::vector<std::pair<CString, std::vector<int32_t>>> byName;     // in the store's key order
    std::vector<std::pair<CString, std::vector<int64_t>>> byAddress;  // in the store's key order

    // Copies the store under its lock; files are not tested yet.
    static CArchiveTreeSource Take(const CResultArchivePreviewVariants& store);
    // Copies one run under the store's lock and tests its files; false for an unknown index.
    static bool TakeRun(const CResultArchivePreviewVariants& store, int32_t index, CArchiveRunView& run,
                        uint64_t& generation);
    // Tests every result's file (no lock held).
    void CheckFiles();
    const CArchiveRunView* Run(int64_t reference) const;
    const CArchiveResultView* Result(int64_t reference) const;
};
void CheckRunFiles(CArchiveRunView& run);

// One node to insert: the first column (a first and a second line split at ";") and the texts of
// the Short text, Date and Id columns (shown where the tree has them).
struct CArchiveNodeFields {
    CString text;
    CString shortText;
    CString date;
    CString id;
    int image = -1;
    int64_t data = kGroupNode;
};

using ArchiveItem = void*;

class IArchiveTree {
public:
    virtual ~IArchiveTree() = default;
    virtual void Clear() = 0;
    // Inserts under `parent` (null: a top-level node), first or last among its siblings; null
    // when it could not be inserted.
    virtual ArchiveItem Insert(ArchiveItem parent, bool first, const CArchiveNodeFields& node) = 0;
    virtual void Delete(ArchiveItem item) = 0;
    virtual void SetFirstColumnText(ArchiveItem item, const CString& text) = 0;
    virtual void Expand(ArchiveItem item) = 0;
    virtual void SetBoldRoots(bool bold) = 0;

    virtual ArchiveItem Parent(ArchiveItem item) const = 0;
    virtual ArchiveItem FirstChild(ArchiveItem item) const = 0;  // null item: the first top-level node
    virtual ArchiveItem LastChild(ArchiveItem item) const = 0;
    virtual ArchiveItem NextSibling(ArchiveItem item) const = 0;
    virtual ArchiveItem PrevSibling(ArchiveItem item) const = 0;
    virtual int64_t Data(ArchiveItem item) const = 0;
    virtual CString FirstColumnText(ArchiveItem item) const = 0;
    virtual ArchiveItem Selected() const = 0;
    virtual void Select(ArchiveItem item) = 0;

    // The item to select after deleting `item`: its next sibling, else its previous one, else
    // its parent.
    ArchiveItem Neighbour(ArchiveItem item) const;
    // The node after `item` in tree order (depth first), or null.
    ArchiveItem NextInOrder(ArchiveItem item) const;
    ArchiveItem PrevInOrder(ArchiveItem item) const;
};

// A plain tree, for tests and benchmarks.
class CArchiveMemoryTree : public IArchiveTree {
public:
    struct Node {
        CArchiveNodeFields fields;
        bool expanded = false;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };
    void Clear() override;
    ArchiveItem Insert(ArchiveItem parent, bool first, const CArchiveNodeFields& node) override;
    void Delete(ArchiveItem item) override;
    void SetFirstColumnText(ArchiveItem item, const CString& text) override;
    void Expand(ArchiveItem item) override;
    void SetBoldRoots(bool bold) override { m_bBoldRoots = bold; }
    ArchiveItem Parent(ArchiveItem item) const override;
    ArchiveItem FirstChild(ArchiveItem item) const override;
    ArchiveItem LastChild(ArchiveItem item) const override;
    ArchiveItem NextSibling(ArchiveItem item) const override;
    ArchiveItem PrevSibling(ArchiveItem item) const override;
    int64_t Data(ArchiveItem item) const override;
    CString FirstColumnText(ArchiveItem item) const override;
    ArchiveItem Selected() const override { return m_pSelected; }
    void Select(ArchiveItem item) override { m_pSelected = item; }

    const std::vector<std::unique_ptr<Node>>& Roots() const { return m_Roots; }
    static const Node* NodeOf(ArchiveItem item) { return static_cast<const Node*>(item); }
    bool BoldRoots() const { return m_bBoldRoots; }
    std::size_t Count() const { return m_nCount; }

private:
    std::vector<std::unique_ptr<Node>>& Siblings(Node* node) { return node->parent ? node->parent->children : m_Roots; }
    const std::vector<std::unique_ptr<Node>>& Siblings(const Node* node) const {
        return node->parent ? node->parent->children : m_Roots;
    }
    bool Holds(const Node* node, const Node* wanted) const;

    std::vector<std::unique_ptr<Node>> m_Roots;
    ArchiveItem m_pSelected = nullptr;
    bool m_bBoldRoots = false;
    std::size_t m_nCount = 0;
};

class CArchiveTreeModel {
public:
    // Sets the copy the tree is built from (taken with CArchiveTreeSource::Take, files tested).
    void SetSource(CArchiveTreeSource source) { m_Source = std::move(source); }
    const CArchiveTreeSource& Source() const { return m_Source; }
    uint64_t Generation() const { return m_Source.generation; }

    // Empties the tree and fills it for `grouping` (0 by date, 1 by vigilet name, 2 by web
    // address) and `direction` (1 down: Today to Older, newest first, A to Z; 0 up: reversed).
    // The first result node inserted, or null.
    ArchiveItem Build(IArchiveTree& tree, int grouping, int direction);

    // Inserts a run that was just added to the store (copied with TakeRun) into the tree as it
    // stands; the selection is kept. Whether anything was inserted.
    bool AddRun(IArchiveTree& tree, int32_t index, CArchiveRunView run, int grouping, int direction,
                bool newRunPlacement);

    // The first result node, in tree order, of a run of the vigilet with this Id (three levels
    // deep: none in the web-address grouping); null for none.
    ArchiveItem FindVigiletNode(const IArchiveTree& tree, const CString& gtid) const;

    // The nearest result node before or after the selection in tree order (with no selection,
    // seen from the first top-level node); null when there is none.
    static ArchiveItem PreviousResult(const IArchiveTree& tree);
    static ArchiveItem NextResult(const IArchiveTree& tree);

    // The run order and the key order of a grouping and direction; true when a goes before b.
    bool CompareRuns(int64_t a, int64_t b, int grouping, int direction) const;
    static bool CompareKeys(const CString& a, const CString& b, int grouping, int direction);

    ArchiveItem GetTodayNode() const { return m_pToday; }

private:
    ArchiveItem InsertRunItem(IArchiveTree& tree, ArchiveItem parent, int64_t reference, int grouping, int direction,
                              bool newRunPlacement);
    template <typename Ref>
    std::vector<Ref> Sorted(const std::vector<Ref>& refs, int grouping, int direction) const;

    CArchiveTreeSource m_Source;
    ArchiveItem m_pToday = nullptr;
};

// The image of a result of this type.
int ResultImage(int32_t type);

}  // namespace mq::archive
