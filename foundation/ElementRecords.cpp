// The element records (see ElementRecords.h) and the processor's work on them: recording an
// element, turning the records kept as offsets into element texts once the page is emitted,
// the second tidy pass for the elements whose texts need one, the short text, the tag reader
// and the entity table.
#include "ElementRecords.h"

#include "PageText.h"
#include "WebPageProcessor.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

using namespace mq::page;
using mq::TidyAbandoned;

namespace {

// Whether emitted markup is a body element's: GetTagInfo would name it "body" (ignoring case).
bool IsBodyMarkup(std::string_view markup) {
    if (markup.size() < 6 || markup[0] != '<' || !EqualsNoCase(markup.substr(1, 4), "body")) return false;
    const char next = markup[5];
    return next == '>' || next == '/' || next == ' ' || next == '&';
}

}  // namespace

namespace mq {
bool MakeElementRecord(std::string_view markup, CElementText& record) {
    return CWebPageProcessor::GetTagInfo(Wide(markup), record) && record.m_strTagName.CompareNoCase(u"tr") != 0 &&
           record.m_strTagName.Left(3) != u"!--";
}
bool MakeElementRecordInPage(const std::shared_ptr<const std::string>& page, size_t start, size_t end,
                             CElementText& record) {
    const std::string_view markup = std::string_view(*page).substr(start, end - start);
    // GetTagInfo refuses a few texts of at most 9 characters outright; short markup is left to
    // GetTagInfo itself. A character takes at most 3 bytes per UTF-16 unit, so anything longer
    // than this is more than 9 units long and passes those tests.
    constexpr size_t kLongestRefused = 32;
    if (markup.size() <= kLongestRefused) return mq::MakeElementRecord(markup, record);
    const size_t open = markup.find('<');
    if (open == std::string_view::npos) return false;
    // As GetTagInfo: the name runs from the first "<" to the first ">", "/", " " or "&" after it.
    const size_t nameEnd = markup.find_first_of(">/ &", open + 1);
    record.m_strTagName =
        nameEnd == std::string_view::npos ? CString() : Wide(markup.substr(open + 1, nameEnd - open - 1));
    if (record.m_strTagName.CompareNoCase(u"tr") == 0 || record.m_strTagName.Left(3) == u"!--") return false;
    constexpr std::string_view kTrimmed = " \t\r\n";
    const size_t first = markup.find_first_not_of(kTrimmed);
    const size_t last = markup.find_last_not_of(kTrimmed);
    if (first != std::string_view::npos)
        record.m_strMarkup = CElementMarkup::InPage(page, start + first, last - first + 1);
    return true;
}
}  // namespace mq

namespace {
// The text pieces the records take from the text events, each kept once: `pieces` in document
// order, and for every event the number of pieces before it. A record's pieces are then the run
// of the list between the counts at its first and its end event.
struct PieceList {
    std::vector<CStringPair> pieces;
    std::vector<size_t> before;
};
}  // namespace

void CWebPageProcessor::RecordElement(const std::string& id, std::string_view markup) {
    CElementText record;
    if (mq::MakeElementRecord(markup, record)) m_ElementTexts.emplace(Wide(id), std::move(record));
}

// GCC 12 reports -Wmaybe-uninitialized inside std::basic_string where the pieces below are built
// in place from temporaries (CStringPair takes its texts by value): a known false positive of
// that compiler, silenced for this function only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Turns the records kept as offsets into the emitted page into element texts, once the whole
// markup they take is known to be within the budget. The records share one copy of the page for
// their markup and one list of texts for their pieces: each element's markup and texts hold
// those of every element below it, and copies of their own would take memory many times the
// page's.
bool CWebPageProcessor::MaterializeRecords(const std::string& out) {
    size_t total = 0;
    for (const PendingRecord& pending : m_PendingRecords) total += pending.end - pending.start;
    m_nMarkupUsed = total;
    m_nMarkupBudget = std::clamp(out.size() * kMarkupBudgetFactor, kMarkupBudgetMinimum, kMarkupBudgetMaximum);
    m_PendingRecords.shrink_to_fit();
    if (total > m_nMarkupBudget) {
        m_PendingRecords.clear();
        m_TextEvents.clear();
        return false;
    }

    // The texts, moved out of the events: as a record in preformatted text reads them once the
    // preformatting is lost ("loose"), and as every other record reads them.
    PieceList texts;
    PieceList looseTexts;
    texts.before.reserve(m_TextEvents.size() + 1);
    looseTexts.before.reserve(m_TextEvents.size() + 1);
    size_t textCount = 0;
    size_t looseCount = 0;
    for (const TextEvent& event : m_TextEvents) {
        textCount += event.collected;
        looseCount += event.looseCollected && !event.lineBreak;
    }
    texts.pieces.reserve(textCount);
    looseTexts.pieces.reserve(looseCount);
    for (TextEvent& event : m_TextEvents) {
        texts.before.push_back(texts.pieces.size());
        looseTexts.before.push_back(looseTexts.pieces.size());
        const bool loose = event.looseCollected && !event.lineBreak;
        if (event.collected)
            texts.pieces.emplace_back(event.lineBreak ? CString() : std::move(event.text),
                                      loose ? event.elementId : std::move(event.elementId));
        if (loose) looseTexts.pieces.emplace_back(std::move(event.looseText), std::move(event.elementId));
    }
    texts.before.push_back(texts.pieces.size());
    looseTexts.before.push_back(looseTexts.pieces.size());
    m_TextEvents.clear();
    m_TextEvents.shrink_to_fit();
    const auto textList = std::make_shared<const std::vector<CStringPair>>(std::move(texts.pieces));
    const auto looseList = std::make_shared<const std::vector<CStringPair>>(std::move(looseTexts.pieces));

    // A stretch of the page stands for the markup only when reading it back as text gives the
    // same markup; the emitter writes UTF-8, so this holds but for a page that is not.
    const std::shared_ptr<const std::string> page =
        mq::IsValidUtf8(out) ? std::make_shared<const std::string>(out) : nullptr;
    // The records go into the map in the order of their ids, each after the one before, instead
    // of each being placed by comparing ids down the tree. Among records of one id the first in
    // the page comes first and keeps its place. (UTF-8 order is the map's order for every id the
    // emitter writes; were it not, the map would still place each record right, only slower.)
    std::vector<uint32_t> byId(m_PendingRecords.size());
    for (uint32_t i = 0; i < byId.size(); ++i) byId[i] = i;
    std::stable_sort(byId.begin(), byId.end(),
                     [this](uint32_t a, uint32_t b) { return m_PendingRecords[a].id < m_PendingRecords[b].id; });
    std::vector<std::pair<uint32_t, CString>> tidyAgain;  // in page order once sorted back
    for (const uint32_t index : byId) {
        const PendingRecord& pending = m_PendingRecords[index];
        if (StopRequested()) throw Stopped{};
        const std::string_view markup = std::string_view(out).substr(pending.start, pending.end - pending.start);
        CElementText record;
        if (!pending.tidyAgain && IsBodyMarkup(markup)) {
            // The body's markup (nearly the whole page) ends up emptied; with its texts known
            // it is never needed, so it is not made.
            record.m_strTagName = Wide(markup.substr(1, 4));
        } else if (page ? !mq::MakeElementRecordInPage(page, pending.start, pending.end, record)
                        : !mq::MakeElementRecord(markup, record)) {
            continue;
        }
        const size_t recordsBefore = m_ElementTexts.size();
        const auto entry = m_ElementTexts.emplace_hint(m_ElementTexts.end(), Wide(pending.id), std::move(record));
        if (m_ElementTexts.size() == recordsBefore) continue;  // an id met twice keeps its first record
        if (pending.tidyAgain) {
            tidyAgain.emplace_back(index, entry->first);
        } else {
            // The body-text pass of a marked element collects every text below it with the
            // id of the element that holds it, in document order; texts of the head stay out.
            const std::vector<size_t>& before = pending.loose ? looseTexts.before : texts.before;
            entry->second.m_Pieces = CElementTextPieces::InList(pending.loose ? looseList : textList,
                                                                before[pending.firstText], before[pending.endText]);
        }
    }
    std::sort(tidyAgain.begin(), tidyAgain.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, id] : tidyAgain) m_TidyAgainIds.push_back(std::move(id));
    m_PendingRecords.clear();
    m_PendingRecords.shrink_to_fit();
    return true;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The texts of every recorded element, by tidying its markup again and emitting the result in
// body-text mode.
void CWebPageProcessor::CollectTextsByTidying(const std::vector<CString>* ids) {
    m_TextPieces.clear();
    m_bBodyTextMode = true;
    for (const CString& id : *ids) {
        auto found = m_ElementTexts.find(id);
        if (found == m_ElementTexts.end()) continue;
        CElementText& entry = found->second;
        if (StopRequested()) throw Stopped{};
        CTidyDocument document;
        const std::string markup(entry.m_strMarkup.Utf8());
        try {
            if (!RunTidyHere(markup, nullptr, WPF_COLLECT_TEXTS | WPF_KEEP_MARKS, document)) continue;
            m_TextPieces.clear();
            std::string scratch;
            WriteHeadMeta(scratch, tidyGetBody(document.Get()), document.Get(), "1", nullptr, nullptr);
        } catch (const TidyAbandoned& abandoned) {
            // A pass libtidy cannot finish fails like any other: the entry keeps no pieces. The
            // page's time is up for all its passes.
            if (abandoned.reason != TidyAbandoned::OverMemory) throw;
            m_TextPieces.clear();
            continue;
        }
        entry.m_Pieces = std::move(m_TextPieces);
        m_TextPieces.clear();
    }
    m_bBodyTextMode = false;
}

// The short text: in map order, the visible texts of each element's long pieces, joined; an
// element's text is added while the collection is shorter than the maximum, when it is long
// enough and not already contained. The body element's markup is emptied.
void CWebPageProcessor::BuildShortText() {
    std::u16string collected;
    const size_t shortTextMax = m_nShortTextMax > 0 ? static_cast<size_t>(m_nShortTextMax) : 0;
    const size_t minPiece = m_nMinTextLength > 0 ? static_cast<size_t>(m_nMinTextLength) : 0;
    constexpr size_t kMinJoined = 100;

    for (auto& [id, entry] : m_ElementTexts) {
        if (entry.m_strTagName.CompareNoCase(u"body") == 0) {
            entry.m_strMarkup.Empty();  // its memory too
            continue;
        }
        if (collected.size() >= shortTextMax) continue;
        std::u16string joined;
        std::u16string replaced;
        for (const CStringPair& piece : entry.m_Pieces) {
            // A text without entities or surrogates reads back from UTF-8 as it is: only the
            // others go through the entity table.
            std::u16string_view visible = piece.m_strFirst.view();
            if (std::any_of(visible.begin(), visible.end(),
                            [](char16_t c) { return c == u'&' || (c >= 0xD800 && c <= 0xDFFF); })) {
                replaced = mq::Utf8ToUtf16(ReplaceEntities(Utf8(piece.m_strFirst)));
                visible = replaced;
            }
            if (visible.size() < minPiece) continue;
            if (!joined.empty()) joined += u' ';
            joined += visible;
        }
        if (joined.size() < kMinJoined || collected.find(joined) != std::u16string::npos) continue;
        if (!collected.empty()) collected += u"{BREAK_LINE}";
        collected += joined;
    }
    m_strShortText = MakeShortText(collected);
}

std::string CWebPageProcessor::MakeShortText(const std::u16string& collected) const {
    if (collected.empty()) return std::string();
    std::u16string_view text = collected;
    const size_t limit = m_nShortTextMax > 0 ? static_cast<size_t>(m_nShortTextMax) : 0;
    if (text.size() >= limit) {
        size_t cut = limit;
        // Never split a surrogate pair.
        if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
        text = text.substr(0, cut);
    }
    std::string result = mq::Utf16ToUtf8(text);
    result += "...";
    return result;
}

bool CWebPageProcessor::GetTagInfo(CString text, CElementText& record) {
    if (text.IsEmpty() || text.CompareNoCase(u"&nbsp;") == 0 || text.CompareNoCase(u"<br></br>") == 0 ||
        text.CompareNoCase(u"<br>") == 0 || text.CompareNoCase(u"<br />") == 0 || text == u" " || text.Find(u'<') < 0)
        return false;
    // The name runs from the first "<" to the first ">", "/", " " or "&" after it.
    const int open = text.Find(u'<');
    int end = -1;
    for (int i = open + 1; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u'>' || c == u'/' || c == u' ' || c == u'&') {
            end = i;
            break;
        }
    }
    record.m_strTagName = end > open ? text.Mid(open + 1, end - open - 1) : CString();
    text.Trim(u" \t\r\n");
    record.m_strMarkup = std::move(text);
    return true;
}

std::string CWebPageProcessor::ReplaceEntities(std::string text) const {
    if (text.find('&') == std::string::npos) return text;
    for (const CStringPair& row : m_EntityTable) ReplaceAll(text, Utf8(row.m_strFirst), Utf8(row.m_strSecond));
    return text;
}
