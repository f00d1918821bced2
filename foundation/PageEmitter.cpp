// The emitter of the page processor: writes the tidied document tree back as markup with the
// program's rules (addresses made absolute, images recorded or pointed at local copies, scripts
// and objects dropped, meta elements declaring UTF-8, every element numbered in its "mql"
// attribute) and, in the same walk, keeps the element records as offsets into the page and the
// texts a second pass over each element would collect.
#include "WebPageProcessor.h"

#include "PageText.h"

#include <cstdint>
#include <optional>

using namespace mq::page;
using mq::NodeIs;
using mq::OwnedTidyBuffer;
using mq::SetTidyOptions;
using mq::TidyAbandoned;

namespace {

// Escapes a value for a double-quoted attribute: libtidy hands values back decoded.
void AppendAttributeValue(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
}

bool IsElementNode(TidyNode node) {
    const TidyNodeType type = tidyNodeGetType(node);
    return (type == TidyNode_Start || type == TidyNode_StartEnd) && tidyNodeGetName(node) != nullptr;
}

// Elements whose content libtidy keeps as preformatted text: the line breaks the emission adds
// after start tags become text there when the markup is read again.
bool IsPreformatted(TidyTagId tag) {
    return tag == TidyTag_PRE || tag == TidyTag_LISTING || tag == TidyTag_XMP || tag == TidyTag_PLAINTEXT ||
           tag == TidyTag_TEXTAREA;
}

// Elements that libtidy reads differently when their markup stands alone (it adds or drops a
// parent, or moves them to the head).
bool DependsOnParent(TidyTagId tag) {
    switch (tag) {
        case TidyTag_OPTION:
        case TidyTag_OPTGROUP:
        case TidyTag_SELECT:
        case TidyTag_DATALIST:
        case TidyTag_RT:
        case TidyTag_RP:
        case TidyTag_FRAME:
        case TidyTag_NOFRAMES:
        case TidyTag_NOSCRIPT:
        case TidyTag_HEAD:
        case TidyTag_TITLE:
        case TidyTag_STYLE:
        case TidyTag_SCRIPT:
        case TidyTag_META:
        case TidyTag_LINK:
        case TidyTag_BASE:
        case TidyTag_FRAMESET: return true;
        default: return false;
    }
}

// White space as libtidy collapses it outside preformatted text: every run of blanks becomes
// one space; the ends are trimmed.
std::string CollapseBlanks(std::string_view text) {
    text = TrimBlanks(text);
    std::string result;
    result.reserve(text.size());
    bool blank = false;
    for (char c : text) {
        if (IsBlank(c)) {
            blank = true;
            continue;
        }
        if (blank) result += ' ';
        blank = false;
        result += c;
    }
    return result;
}

// A bare "&" before a letter or "#" in a printed text (libtidy prints it as "&amp;"): the
// emission writes it bare, so a second reading may take it for an entity.
bool HasBareEntityStart(std::string_view printed) {
    for (size_t pos = printed.find("&amp;"); pos != std::string_view::npos; pos = printed.find("&amp;", pos + 5)) {
        const size_t next = pos + 5;
        if (next < printed.size() && (IsAsciiLetter(printed[next]) || printed[next] == '#')) return true;
    }
    return false;
}

// Texts of whitespace only that are never taken as pieces (compared ignoring case).
bool IsIgnoredPieceText(std::string_view text) {
    static const char* const kIgnored[] = {" ",      " \r\n",    " \r\n\r\n",  " \n",        " \n\n",
                                           "&nbsp;", "&nbsp;\n", "&nbsp;\r\n", "&nbsp;\n\n", "&nbsp;\r\n\r\n"};
    for (const char* ignored : kIgnored)
        if (EqualsNoCase(text, ignored)) return true;
    return false;
}

// An event-handler attribute ("onload", "onerror", ...): script run by the browser.
bool IsEventHandler(std::string_view name) { return name.size() > 2 && StartsWithNoCase(name, 0, "on"); }

// Whether a value holds an address a browser would run as script. Browsers drop the white space
// and control characters inside an address and read its scheme in any letter case.
bool NamesScriptAddress(std::string_view value) {
    std::string compact;
    compact.reserve(value.size());
    for (char c : value)
        if (static_cast<unsigned char>(c) > ' ') compact += LowerAscii(c);
    return compact.find("javascript:") != std::string::npos || compact.find("vbscript:") != std::string::npos;
}

// The page is stored in UTF-8 whatever set it came in: a meta element declares that set.
void DeclareUtf8(TidyNode meta, std::string_view attributeName, std::string& value) {
    if (EqualsNoCase(attributeName, "charset")) {
        value = "utf-8";
        return;
    }
    if (!EqualsNoCase(attributeName, "content") || FindNoCase(value, "charset", 0) == std::string::npos) return;
    bool contentType = false;
    for (TidyAttr attribute = tidyAttrFirst(meta); attribute && !contentType; attribute = tidyAttrNext(attribute)) {
        const char* name = tidyAttrName(attribute);
        const char* text = tidyAttrValue(attribute);
        contentType =
            name && text && EqualsNoCase(name, "http-equiv") && EqualsNoCase(TrimBlanks(text), "content-type");
    }
    if (!contentType) return;
    std::string type(TrimBlanks(std::string_view(value).substr(0, value.find(';'))));
    if (type.empty() || FindNoCase(type, "charset", 0) != std::string::npos) type = "text/html";
    value = type + "; charset=utf-8";
}

// How libtidy reads an emitted text again, on its own: its entities decoded and printed anew
// ("&amp;" bare again). In preformatted text a leading "x" keeps the first line break. Empty
// when the text does not come back as one text.
std::optional<std::string> ReprintText(const std::string& emitted, bool preformatted) {
    std::lock_guard<std::recursive_mutex> tidyLock(mq::TidyTagTableLock());
    CTidyDocument document;
    TidyDoc doc = document.Get();
    if (!doc || !SetTidyOptions(doc)) return std::nullopt;
    const std::string markup = preformatted ? "<pre>x" + emitted + "</pre>" : "<p>" + emitted + "</p>";
    try {
        if (tidyParseString(doc, markup.c_str()) < 0 || tidyCleanAndRepair(doc) < 0) return std::nullopt;
    } catch (const TidyAbandoned&) {
        return std::nullopt;
    }
    TidyNode block = tidyGetChild(tidyGetBody(doc));
    TidyNode text = block ? tidyGetChild(block) : nullptr;
    if (!text || tidyGetNext(block) || tidyGetNext(text) || tidyNodeGetType(text) != TidyNode_Text) return std::nullopt;
    std::string printed = CWebPageProcessor::GetNodeText(text, doc);
    ReplaceAll(printed, "&amp;", "&");
    if (preformatted) {
        if (printed.empty() || printed[0] != 'x') return std::nullopt;
        printed.erase(0, 1);
    }
    return printed;
}

}  // namespace

// ---- Emission ----

bool CWebPageProcessor::WriteHeadMeta(std::string& out, TidyNode node, TidyDoc document, const std::string& prefix,
                                      CString* headText, TidyNode parent) {
    if (!node || !document) return false;
    int counter = 1;
    std::string id;
    for (; node; node = tidyGetNext(node), ++counter) {
        id = prefix;
        id += '-';
        id += std::to_string(counter);
        EmitNode(out, node, document, id, headText, parent);
        if (NodeIs(node, TidyTag_META) && (m_nFlags & WPF_GENERATOR_META) && !m_bMetaWritten) {
            out += "<meta name=\"about\" content=\"Downloaded using ";
            AppendAttributeValue(out, Utf8(m_strGeneratorName));
            out += "\" /><meta name=\"ver\" content=\"";
            AppendAttributeValue(out, Utf8(m_strGeneratorVersion));
            out += "\" />";
            m_bMetaWritten = true;
        }
    }
    return true;
}

bool CWebPageProcessor::IsDropped(TidyNode node) const {
    const TidyTagId tag = tidyNodeGetId(node);
    // Removing scripts removes what runs code too: plug-in content in embed and object elements.
    const bool script = tag == TidyTag_SCRIPT || tag == TidyTag_EMBED || tag == TidyTag_OBJECT;
    return (tag == TidyTag_OBJECT && (m_nFlags & WPF_DROP_OBJECTS)) || (script && (m_nFlags & WPF_DROP_SCRIPTS)) ||
           (tag == TidyTag_IMG && m_nImagesMode == WIM_REMOVE) || (tag == TidyTag_BASE && m_nImagesMode == WIM_LOCAL);
}

bool CWebPageProcessor::EmitNode(std::string& out, TidyNode node, TidyDoc document, const std::string& id,
                                 CString* headText, TidyNode parent) {
    if (!node || !document || IsDropped(node)) return false;
    const TidyTagId tag = tidyNodeGetId(node);
    if (StopRequested()) throw Stopped{};

    if (headText && headText->IsEmpty() && tag == TidyTag_HEAD) *headText = Wide(GetNodeText(node, document));

    if (!IsElementNode(node)) {
        // Text, comments and the other nameless nodes: what libtidy prints, with "&amp;" bare.
        std::string text = GetNodeText(node, document);
        const bool bareEntity = m_bTextEvents && HasBareEntityStart(text);
        ReplaceAll(text, "&amp;", "&");
        const bool takesAnyText = !NodeIs(parent, TidyTag_SCRIPT) && !NodeIs(parent, TidyTag_TITLE) &&
                                  !NodeIs(parent, TidyTag_META) && text.find("<!--") == std::string::npos &&
                                  text.find("-->") == std::string::npos;
        const bool takesText = takesAnyText && !IsIgnoredPieceText(text);
        const size_t dash = id.rfind('-');
        const std::string elementId = dash == std::string::npos ? std::string() : id.substr(0, dash);
        if (m_bBodyTextMode && (m_nFlags & WPF_COLLECT_TEXTS) && takesText) {
            text = std::string(TrimBlanks(text));
            m_TextPieces.emplace_back(Wide(text), Wide(elementId));
        } else if (m_bTextEvents && !m_bBodyTextMode) {
            // What the body-text pass of an enclosing element would take from this text.
            TextEvent event;
            event.collected = takesText && m_nHeadDepth == 0;
            if (m_nPreformattedDepth > 0 && m_nHeadDepth == 0) {
                // Preformatted text is read again as it stands: the line break written after
                // the parent's start tag joins a first text, and every text gains the line
                // break libtidy prints after it.
                if (node == m_FirstEmittedChild)
                    event.collected = takesAnyText;
                else
                    event.collected = takesAnyText && !IsIgnoredPieceText(text + "\n");
                // Read alone, outside the preformatting, blanks collapse and a blank text goes.
                const std::string loose = CollapseBlanks(text);
                event.looseCollected = takesAnyText && !loose.empty();
                if (event.looseCollected) event.looseText = Wide(loose);
                if (EqualsNoCase(loose, "&nbsp;") || m_nPreformattedDepth > 1) ++m_nLooseRisks;
            }
            if (event.collected || event.looseCollected) event.text = Wide(TrimBlanks(text));
            // A bare "&" before a letter may be read as an entity: the text is read again alone.
            bool uncertain = false;
            if (bareEntity && (event.collected || event.looseCollected)) {
                const std::optional<std::string> reprinted = ReprintText(text, m_nPreformattedDepth > 0);
                const std::string_view trimmed = reprinted ? TrimBlanks(*reprinted) : std::string_view();
                uncertain = !reprinted || trimmed.empty() || EqualsNoCase(trimmed, "&nbsp;");
                if (!uncertain) {
                    event.text = Wide(trimmed);
                    if (event.looseCollected) event.looseText = Wide(CollapseBlanks(*reprinted));
                }
            }
            // Two texts side by side (a dropped tag stood between them) are read as one.
            const bool isText = tidyNodeGetType(node) == TidyNode_Text;
            const TidyNode previous = tidyGetPrev(node);
            const TidyNode next = tidyGetNext(node);
            event.tidyAgain = uncertain || (isText && previous && tidyNodeGetType(previous) == TidyNode_Text) ||
                              (isText && next && tidyNodeGetType(next) == TidyNode_Text);
            if (m_nPreformattedDepth == 0) {
                // Outside an mql_text element the line break after a text turns into a space
                // when it is read again, and an empty text is not read at all.
                const std::string_view trimmed = TrimBlanks(text);
                const char* parentName = parent ? tidyNodeGetName(parent) : nullptr;
                const bool inTextElement = parentName && std::string_view(parentName) == "mql_text";
                if ((trimmed.empty() && takesText) || (!inTextElement && EqualsNoCase(trimmed, "&nbsp;")))
                    event.tidyAgain = true;
            }
            if (event.tidyAgain) ++m_nTidyAgainTexts;
            if (!event.collected) event.text.Empty();
            if (event.collected || event.looseCollected) event.elementId = Wide(elementId);
            m_TextEvents.push_back(std::move(event));
        }
        out += text;
        return true;
    }

    const char* name = tidyNodeGetName(node);
    // The element's mark, when it was set aside while libtidy read the page.
    const mq::CPageMarks::Mark* mark = m_pPageMarks ? m_pPageMarks->Find(node) : nullptr;
    std::string existingId;
    if (m_nFlags & WPF_KEEP_MARKS) {
        if (mark) existingId = mark->value;
        for (TidyAttr attribute = tidyAttrFirst(node); attribute && !mark; attribute = tidyAttrNext(attribute)) {
            const char* attributeName = tidyAttrName(attribute);
            if (attributeName && EqualsNoCase(attributeName, "mql")) {
                const char* value = tidyAttrValue(attribute);
                existingId = value ? value : "";
                break;
            }
        }
    }
    const std::string& effectiveId = existingId.empty() ? id : existingId;

    const size_t start = out.size();
    out += '<';
    out += name;
    const auto writeAttribute = [&](const char* attributeName, const char* rawValue, TidyAttr attribute) {
        std::string value = rawValue ? rawValue : "";
        if ((m_nFlags & WPF_DROP_SCRIPTS) &&
            (IsClickable(node, Wide(attributeName)) || IsEventHandler(attributeName) || NamesScriptAddress(value)))
            return;
        if (value.find("javascript:") != std::string::npos) return;
        if (tag == TidyTag_META) DeclareUtf8(node, attributeName, value);
        if (EqualsNoCase(attributeName, "mql")) {
            // With marking on, the element's mark is written once, below; a page's own "mql"
            // attribute must not stand beside it.
            if (m_nFlags & WPF_MARK_ELEMENTS) return;
            if (!existingId.empty()) value = existingId;
        } else if (IsUrlAttribute(node, attribute)) {
            CString url = Wide(value);
            if (m_nFlags & WPF_ABSOLUTE_URLS) MakeAbsoluteUrl(url);
            if (m_nFlags & WPF_COLLECT_LINKS) m_Links.push_back(url);
            if (IsImageUrl(url)) {
                if (m_nFlags & WPF_RECORD_IMAGES) AddResource(url, &m_Resources, true);
                if ((m_nFlags & WPF_LOCALIZE_IMAGES) && m_nImagesMode != WIM_KEEP)
                    LocalizeImageUrl(url, m_nImagesMode != WIM_LOCAL);
            }
            value = Utf8(url);
        }
        out += ' ';
        out += attributeName;
        out += "=\"";
        AppendAttributeValue(out, value);
        out += '"';
    };
    const std::string markValue = mark ? std::string(mark->value) : std::string();
    size_t index = 0;
    for (TidyAttr attribute = tidyAttrFirst(node); attribute; attribute = tidyAttrNext(attribute), ++index) {
        if (mark && index == mark->index) writeAttribute("mql", markValue.c_str(), nullptr);
        const char* attributeName = tidyAttrName(attribute);
        if (attributeName) writeAttribute(attributeName, tidyAttrValue(attribute), attribute);
    }
    if (mark && index == mark->index) writeAttribute("mql", markValue.c_str(), nullptr);
    if (tag != TidyTag_BR && (m_nFlags & WPF_MARK_ELEMENTS)) {
        out += " mql=\"";
        out += effectiveId;
        out += '"';
    }

    const bool records = !m_bBodyTextMode && (m_nFlags & WPF_RECORD_ELEMENTS);
    const size_t firstText = m_TextEvents.size();
    const size_t tidyAgainBefore = m_nTidyAgainTexts;
    const size_t looseRisksBefore = m_nLooseRisks;
    const bool insidePreformatted = m_nPreformattedDepth > 0;
    if (tag == TidyTag_HEAD) ++m_nHeadDepth;
    if (IsPreformatted(tag)) ++m_nPreformattedDepth;
    bool hasChildText = false;
    if (TidyNode child = tidyGetChild(node)) {
        // In preformatted text the line break after the start tag stands as a text of its own
        // when it is read again, unless a text follows it.
        size_t lineBreakText = SIZE_MAX;
        TidyNode firstEmitted = nullptr;
        if (m_bTextEvents && !m_bBodyTextMode && m_nPreformattedDepth > 0) {
            for (firstEmitted = child; firstEmitted && IsDropped(firstEmitted);
                 firstEmitted = tidyGetNext(firstEmitted)) {
            }
            lineBreakText = m_TextEvents.size();
            m_TextEvents.emplace_back();
            m_TextEvents.back().lineBreak = true;
        }
        m_FirstEmittedChild = firstEmitted;
        const size_t mark = out.size();
        out += ">\r\n";
        const size_t childStart = out.size();
        WriteHeadMeta(out, child, document, effectiveId, headText, node);
        hasChildText = out.size() > childStart;
        if (!hasChildText) out.resize(mark);
        if (lineBreakText != SIZE_MAX && hasChildText && m_nHeadDepth == 0 && firstEmitted &&
            tidyNodeGetType(firstEmitted) != TidyNode_Text) {
            TextEvent& event = m_TextEvents[lineBreakText];
            event.collected = true;
            event.elementId = Wide(effectiveId);
        }
    }
    out += hasChildText ? "</" : "></";
    out += name;
    out += '>';
    if (tag == TidyTag_HEAD) --m_nHeadDepth;
    if (IsPreformatted(tag)) --m_nPreformattedDepth;

    if (records && m_bDeferRecords) {
        // Read alone, an element inside preformatted text loses its preformatting.
        const bool tidyAgain = !m_bTextEvents || m_nTidyAgainTexts != tidyAgainBefore || DependsOnParent(tag) ||
                               (insidePreformatted && (m_nLooseRisks != looseRisksBefore || IsPreformatted(tag)));
        m_PendingRecords.push_back(PendingRecord{effectiveId, start, out.size(), firstText, m_TextEvents.size(),
                                                 tidyAgain, insidePreformatted});
    } else if (records && !m_bInProcess)
        RecordElement(effectiveId, std::string_view(out).substr(start));
    return true;
}

std::string CWebPageProcessor::GetNodeText(TidyNode node, TidyDoc document) {
    if (!node || !document) return std::string();
    OwnedTidyBuffer buffer;
    std::string text;
    if (tidyNodeGetText(document, node, &buffer.buffer) && buffer.buffer.bp)
        text.assign(reinterpret_cast<const char*>(buffer.buffer.bp), buffer.buffer.size);
    return text;
}
