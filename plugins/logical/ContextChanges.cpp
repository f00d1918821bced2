#include "ContextChanges.h"

#include "CommonFunctions.h"
#include "FileSystem.h"
#include "PellamText.h"
#include "PreviousResult.h"
#include "TagsFile.h"
#include "TaskRunResultInfo.h"
#include "TextDiffEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A tags file larger than this is not read.
constexpr uint64_t kMaxTagsFileBytes = 512ull * 1024 * 1024;

// Elements whose texts are compared.
constexpr const char16_t* kTextBearingTags[] = {
    u"body", u"span", u"a",  u"p",  u"div", u"td",      u"h1",     u"h2",   u"h3",        u"h4",  u"h5",
    u"h6",   u"ul",   u"li", u"ol", u"th",  u"caption", u"center", u"code", u"plaintext", u"pre", u"samp",
};

bool IsTextBearing(const CString& tagName) {
    for (const char16_t* tag : kTextBearingTags)
        if (tagName.CompareNoCase(tag) == 0) return true;
    return false;
}

// Texts without repeats, for membership. The texts are views of the tag maps a detection works
// on, which outlive it.
class CTextSet {
public:
    // False when the text was there already.
    bool Add(const CString& text) { return m_Members.insert(text.view()).second; }
    bool Contains(const CString& text) const { return m_Members.count(text.view()) != 0; }
    void Reserve(size_t count) { m_Members.reserve(count); }

private:
    // The members live as long as the detection: their nodes are taken from one arena.
    std::pmr::monotonic_buffer_resource m_Arena;
    std::pmr::unordered_set<std::u16string_view> m_Members{&m_Arena};
};

// The piece texts of the records of one tag map, gathered per record on first use, so that
// "does this record hold this text" is not a walk over every text of the page each time.
class CPieceTexts {
public:
    explicit CPieceTexts(const CElementTextMap& map) : m_Map(map) {}

    bool RecordHolds(const CString& id, const CString& text) {
        auto found = m_Cache.find(id.view());
        if (found == m_Cache.end()) {
            const auto record = m_Map.find(id);
            if (record == m_Map.end()) return false;
            std::unordered_set<std::u16string_view> texts;
            for (const CStringPair& piece : record->second.m_Pieces) texts.insert(piece.m_strFirst.view());
            found = m_Cache.emplace(record->first.view(), std::move(texts)).first;
        }
        return found->second.count(text.view()) != 0;
    }

private:
    const CElementTextMap& m_Map;
    std::unordered_map<std::u16string_view, std::unordered_set<std::u16string_view>> m_Cache;
};

// The path of the tags file of the stored result `fileName` in `folder`; empty for none.
std::string TagsFilePathOf(const CString& fileName, const CString& folder) {
    if (fileName.IsEmpty() || folder.IsEmpty()) return std::string();
    // The name the archive writer gives the tags file of this result.
    const CString path = MakeResultSideFilePath(folder + fileName, kTagsFileExtension);
    if (path.IsEmpty()) return std::string();
    return CCommonFunctions::ToMultiByte(path);
}

// Puts the view between the start tag that carries the marker and the next tag; false when the
// marker, the ">" after it or the "<" after that is missing.
bool MarkInOwner(const CString& markup, const CString& marker, const CString& view, CString& entry) {
    const int p1 = markup.Find(marker);
    if (p1 < 0) return false;
    const int p2 = markup.Find(u'>', p1);
    if (p2 < 0) return false;
    const int p3 = markup.Find(u'<', p2);
    if (p3 < 0) return false;
    std::u16string text;
    text.reserve(static_cast<size_t>(markup.GetLength() + view.GetLength()));
    text.append(markup.view().substr(0, static_cast<size_t>(p2) + 1));
    text.append(view.view());
    text.append(markup.view().substr(static_cast<size_t>(p3)));
    entry = CString(std::move(text));
    return true;
}

// One detection: the two tag maps, the working lists and the changes found so far.
class CChangeFinder {
public:
    CChangeFinder(const CTaskRunResultData& result, CPreviousTags& previous, const std::atomic<bool>* stopFlag)
        : m_Result(result), m_Current(result.m_Tags), m_Previous(previous), m_CurrentTexts(m_Current),
          m_pStopFlag(stopFlag) {
        // The records in key order, each with whether its id is seen, and an index by id: a
        // piece id that names no record needs no mark, as handling it again does nothing.
        m_Entries.reserve(m_Current.size());
        for (const auto& entry : m_Current)
            m_Entries.push_back({&entry, std::hash<std::u16string_view>{}(entry.first.view()), false});
        size_t slots = 16;
        while (slots < m_Entries.size() * 2) slots *= 2;
        m_EntryOfId.assign(slots, 0);
        m_nSlotMask = slots - 1;
        for (uint32_t i = 0; i < m_Entries.size(); ++i) {
            size_t slot = m_Entries[i].m_nHash & m_nSlotMask;
            while (m_EntryOfId[slot] != 0) slot = (slot + 1) & m_nSlotMask;
            m_EntryOfId[slot] = i + 1;  // the map's ids are unique
        }
    }

    // False when the stop flag cut the walk short.
    bool Run() {
        const std::vector<CString>& previousBody = m_Previous.BodyTexts();
        m_PreviousBody.Reserve(previousBody.size());
        for (const CString& text : previousBody) m_PreviousBody.Add(text);
        for (CEntry& entry : m_Entries) {
            if (Stopped()) return false;
            const auto& [id, record] = *entry.m_pRecord;
            if (record.m_strTagName.IsEmpty()) continue;
            if (entry.m_bSeen) continue;
            entry.m_bSeen = true;
            if (IsBodyTagName(record.m_strTagName)) {
                m_CurrentBody.Reserve(record.m_Pieces.size());
                for (const CStringPair& piece : record.m_Pieces) m_CurrentBody.Add(piece.m_strFirst);
            }
            if (!IsTextBearing(record.m_strTagName)) continue;
            for (const CStringPair& piece : record.m_Pieces) {
                if (Stopped()) return false;
                HandlePiece(id, piece.m_strSecond);
            }
        }
        return true;
    }

    int m_nCount = 0;
    CChangeMap m_NewHtmls;
    CChangeMap m_RemovedHtmls;
    CChangeMap m_ChangesTexts;

private:
    bool Stopped() const { return m_pStopFlag && m_pStopFlag->load(std::memory_order_relaxed); }

    struct CEntry;
    // The record of the id; null when there is none.
    CEntry* FindEntry(std::u16string_view id) {
        const size_t hash = std::hash<std::u16string_view>{}(id);
        for (size_t slot = hash & m_nSlotMask;; slot = (slot + 1) & m_nSlotMask) {
            const uint32_t at = m_EntryOfId[slot];
            if (at == 0) return nullptr;
            CEntry& entry = m_Entries[at - 1];
            if (entry.m_nHash == hash && entry.m_pRecord->first.view() == id) return &entry;
        }
    }

    void HandlePiece(const CString& recordId, const CString& pieceId) {
        CEntry* const found = FindEntry(pieceId.view());
        if (!found) return;
        CEntry& entry = *found;
        if (entry.m_bSeen) return;
        entry.m_bSeen = true;
        const auto* text = entry.m_pRecord;
        if (text->second.m_Pieces.empty()) return;
        const CString& currentText = text->second.m_Pieces.front().m_strFirst;

        // Under the body record a text found anywhere in the previous body is unchanged, however
        // its own element compares: the previous body record holds it.
        if (m_PreviousBody.Contains(currentText) && m_Previous.IsBodyRecord(recordId)) return;

        CString oldText, previousText;
        if (m_Previous.FirstText(pieceId, previousText)) {
            if (currentText == previousText) return;
            if (m_Previous.RecordHolds(recordId, currentText)) return;
            // A previous text that still stands elsewhere on the page was not replaced here:
            // the new text counts as wholly inserted.
            if (!m_CurrentBody.Contains(previousText)) oldText = previousText;
        } else if (m_PreviousBody.Contains(currentText)) {
            return;
        }

        CString newView, removedView, insertedText;
        if (!HighlightTextChanges(oldText, currentText, &m_Result, &newView, &removedView, &insertedText)) return;
        ++m_nCount;
        Record(pieceId, text->first, text->second, currentText, newView, removedView, insertedText);
    }

    void Record(const CString& pieceId, const CString& textId, const CElementText& textRecord,
                const CString& currentText, const CString& newView, const CString& removedView,
                const CString& insertedText) {
        // The owner is the parent element when it holds the same text, else the text's own element.
        const CString* ownerId = &textId;
        const CElementText* owner = &textRecord;
        const int dash = pieceId.ReverseFind(u'-');
        if (dash > 0) {
            const CString parentId = pieceId.Left(dash);
            const auto parent = m_Current.find(parentId);
            if (parent != m_Current.end() && m_CurrentTexts.RecordHolds(parentId, currentText)) {
                ownerId = &parent->first;
                owner = &parent->second;
            }
        }
        const CString marker = CString::Formatted(u"mql=\"%s\"", pieceId);
        const CString ownerMarkup = owner->m_strMarkup.ToString();
        CString entry;
        if (!m_NewHtmls.count(*ownerId) && MarkInOwner(ownerMarkup, marker, newView, entry))
            m_NewHtmls.emplace(*ownerId, CStringPair(entry, owner->m_strTagName));
        if (!m_RemovedHtmls.count(*ownerId) && MarkInOwner(ownerMarkup, marker, removedView, entry))
            m_RemovedHtmls.emplace(*ownerId, CStringPair(entry, owner->m_strTagName));
        m_ChangesTexts.emplace(*ownerId, CStringPair(insertedText, owner->m_strTagName));
    }

    const CTaskRunResultData& m_Result;
    const CElementTextMap& m_Current;
    CPreviousTags& m_Previous;
    CPieceTexts m_CurrentTexts;
    const std::atomic<bool>* m_pStopFlag;
    struct CEntry {
        const CElementTextMap::value_type* m_pRecord;
        size_t m_nHash;  // of its id
        bool m_bSeen;    // its id is among the ids handled
    };
    std::vector<CEntry> m_Entries;
    // The entries by id, open addressing: a slot holds an entry's index plus one, 0 when free.
    // A piece is looked up for every text of every record, and a probe here reads one slot and
    // the entry, and compares texts only when the hashes agree.
    std::vector<uint32_t> m_EntryOfId;
    size_t m_nSlotMask = 0;
    CTextSet m_PreviousBody;
    CTextSet m_CurrentBody;
};

// Adds the entries of `from` whose keys `to` does not hold yet.
void MergeChanges(CChangeMap& to, CChangeMap&& from) {
    for (auto& [id, change] : from) to.emplace(id, std::move(change));
}

void AppendMarked(std::u16string& out, const char16_t* open, const CString& colour, const QString& text,
                  const char16_t* close) {
    out += open;
    out += colour.view();
    out += u";\">";
    AppendQString(out, text);
    out += close;
}

}  // namespace

bool HighlightTextChanges(const CString& oldText, const CString& newText, const CTaskRunResultData* result,
                          CString* newView, CString* removedView, CString* insertedText) {
    if (!newView || !removedView || !insertedText || !result) return false;
    newView->Empty();
    removedView->Empty();
    insertedText->Empty();

    TextDiffEngine engine;
    engine.timeBudget = 1.0f;
    engine.dualThreshold = 32;
    EditList segments = engine.diff_main(ToQString(oldText), ToQString(newText));
    TextDiffEngine::diff_tidySemantic(segments);
    TextDiffEngine::diff_tidySurrogates(segments);

    const CString newColour = CCommonFunctions::ColorToHtml(result->m_crNewChanges);
    const CString removedColour = CCommonFunctions::ColorToHtml(result->m_crRemovedChanges);
    std::u16string added, removed, inserted;
    bool changed = false;
    for (const DiffSegment& segment : segments) {
        switch (segment.operation) {
            case DiffOperation::Equal:
                AppendQString(added, segment.text);
                AppendQString(removed, segment.text);
                break;
            case DiffOperation::Insert:
                AppendMarked(added, u"<span style=\"border:1px dotted #cfcfcf; background:", newColour, segment.text,
                             u"</span>");
                AppendQString(inserted, segment.text);
                changed = true;
                break;
            case DiffOperation::Delete:
                AppendMarked(removed, u"<strike><span style=\"border:1px dotted #cfcfcf; background:", removedColour,
                             segment.text, u"</span></strike>");
                changed = true;
                break;
        }
    }
    *newView = CString(std::move(added));
    *removedView = CString(std::move(removed));
    *insertedText = CString(std::move(inserted));
    return changed;
}

bool LoadResultTags(const CString& fileName, CTaskRunResultData* result, const CString& folder, bool withMarkup) {
    if (!result || !result->m_Tags.empty()) return false;
    const std::string path = TagsFilePathOf(fileName, folder);
    std::string bytes;
    if (path.empty() || !mq::fs::ReadFile(path, bytes, kMaxTagsFileBytes)) return false;
    return ReadTagsFileBytes(std::move(bytes), result->m_strFileName, result->m_Tags, withMarkup);
}

bool DetectContextChanges(CTaskRunResultData* result, CResultArchivePreviewVariants* store, int* changeCount,
                          bool* noPrevious, const std::atomic<bool>* stopFlag, const CRunFolders* ownRuns) {
    if (!result || !changeCount) return false;

    // Copy what is needed of the previous record under the store's lock, and nothing more.
    CString previousPath, previousName;
    bool found = false;
    if (store) {
        std::lock_guard<std::recursive_mutex> lock(store->GetLock());
        const CTaskRunResultData* previous =
            result->m_strPreviousResult.IsEmpty()
                ? FindPreviousResult(store, result->m_strGtid, result->m_strFileName, ownRuns)
                : FindPreviousResultByPath(store, result->m_strGtid, result->m_strPreviousResult);
        if (previous) {
            previousPath = previous->m_strFullPath;
            previousName = previous->m_strFileName;
            found = true;
        }
    }
    if (!found) {
        if (!result->m_strPreviousResult.IsEmpty()) result->m_strPreviousResult = kPreviousResultRemoved;
        if (noPrevious) *noPrevious = true;
        *changeCount = 0;
        return true;
    }
    result->m_strPreviousResult = previousPath;

    const CString folder = CCommonFunctions::GetFolderPath(previousPath);
    if (folder.IsEmpty()) return false;

    // Only the texts of the previous records are compared, never their markup, and the file is
    // read only as far as the comparison needs. A missing or unreadable tags file leaves
    // nothing to compare with: every text is new.
    CPreviousTags previous;
    if (const std::string path = TagsFilePathOf(previousName, folder); !path.empty())
        previous.Open(path, kMaxTagsFileBytes, previousName);

    CChangeFinder finder(*result, previous, stopFlag);
    if (!finder.Run()) return false;
    MergeChanges(result->m_NewHtmls, std::move(finder.m_NewHtmls));
    MergeChanges(result->m_RemovedHtmls, std::move(finder.m_RemovedHtmls));
    MergeChanges(result->m_ChangesTexts, std::move(finder.m_ChangesTexts));
    *changeCount = finder.m_nCount;
    return true;
}
