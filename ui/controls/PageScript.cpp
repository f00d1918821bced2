/*
 * Builds the scripts the program runs on pages in its HTML views, and fills the information
 * templates. BuildPageScript wraps a body as a function of (find, data) and calls it with the
 * index function applied to document and with the payload as script-safe JSON from ScriptJson.
 * MarksFromResult turns a task result into CPageMarks, and BuildMarkingScript turns those into the
 * payload of the marking body, whose result is a JSON text of counts. ShowInfoTemplate sets the
 * eight placeholder values on the view before it navigates to the template.
 */
#include "PageScript.h"

#include "HtmlCtrlExView.h"
#include "MessageText.h"
#include "ProgramResources.h"
#include "TaskRunResult.h"

namespace mq::ui {
namespace {

// The index: one pass over the [mql] elements, the first of each (tag, mql) kept. After a change
// of the document an element found detached, or not found, makes it index once more.
constexpr std::string_view kMqlIndex = R"JS(function(doc){
var map=new Map(),dirty=false;
function key(tag,mql){return String(tag).toLowerCase()+'\u0000'+String(mql).toLowerCase();}
function build(){map.clear();var all=doc.querySelectorAll('[mql]');
for(var i=0;i<all.length;++i){var e=all[i],k=key(e.tagName,e.getAttribute('mql'));if(!map.has(k))map.set(k,e);}}
build();
var find=function(tag,mql){if(!tag||!mql)return null;var k=key(tag,mql),e=map.get(k);
if(dirty&&(!e||!e.isConnected)){build();dirty=false;e=map.get(k);}return e||null;};
find.changed=function(){dirty=true;};
return find;})JS";

// The marking: changed elements first, then each keyword in order. Keywords are found in the
// text under body (not in scripts, styles and the like), ignoring case and white-space kind,
// inside words and across element boundaries. Neither wrapping nor unwrapping changes that text,
// so it is read once and every keyword's occurrences are found in it; for wrapping, the text nodes
// are cut once at the ends of all occurrences, and each occurrence then wraps its pieces, keyword
// by keyword (a text that two keywords find is wrapped twice). Unwrapping takes, keyword by
// keyword, the element directly around the start of each occurrence, never body.
constexpr std::string_view kMarking = R"JS(var out={changed:0,keywords:0};
var ch=data.changes||[];
for(var i=0;i<ch.length;++i){var c=ch[i];if(!c.html)continue;var e=find(c.tag,c.mql);if(!e)continue;
if(String(c.tag).toLowerCase()==='td'){var s=e.style;s.backgroundColor=data.newColor;s.borderStyle='dotted';
s.borderColor='#cfcfcf';s.borderWidth='1px';}
else{if(!e.parentNode||e.parentNode.nodeType!==1)continue;try{e.outerHTML=c.html;}catch(x){continue;}find.changed();}
++out.changed;}
var body=document.body,kws=data.keywords||[];
if(body&&kws.length){
var SKIP={SCRIPT:1,STYLE:1,NOSCRIPT:1,TEMPLATE:1,TEXTAREA:1,TITLE:1};
var fold=function(s){var l=s.toLowerCase();if(l.length!==s.length){l='';for(var i=0;i<s.length;++i){var c=s.charAt(i),d=c.toLowerCase();l+=d.length===1?d:c;}}
return l.replace(/\s/g,' ');};
var nodes=[],starts=[],parts=[],pos=0;
var w=document.createTreeWalker(body,NodeFilter.SHOW_ELEMENT|NodeFilter.SHOW_TEXT,{acceptNode:function(n){
return n.nodeType===1&&SKIP[n.nodeName.toUpperCase()]?NodeFilter.FILTER_REJECT:NodeFilter.FILTER_ACCEPT;}});
for(var n=w.nextNode();n;n=w.nextNode()){if(n.nodeType===3&&n.data.length){nodes.push(n);starts.push(pos);parts.push(n.data);pos+=n.data.length;}}
var locate=function(a){var lo=0,hi=starts.length-1;while(lo<hi){var mid=(lo+hi+1)>>1;if(starts[mid]<=a)lo=mid;else hi=mid-1;}return lo;};
var text=fold(parts.join('')),found=[];parts=null;
for(var q=0;q<kws.length;++q){var k=fold(String(kws[q])),m=[];
if(k.length)for(var at=text.indexOf(k);at>=0;at=text.indexOf(k,at+k.length))m.push(at);
found.push({len:k.length,at:m});out.keywords+=m.length;}
if(data.wrap){
var cut=[];for(var q=0;q<found.length;++q)for(var i=0;i<found[q].at.length;++i){cut.push(found[q].at[i]);cut.push(found[q].at[i]+found[q].len);}
cut.sort(function(x,y){return x-y;});
var pn=[],ps=[],c=0;
for(var t=0;t<nodes.length;++t){var s0=starts[t],e0=s0+nodes[t].data.length;while(c<cut.length&&cut[c]<=s0)++c;
var inner=[];for(var j=c;j<cut.length&&cut[j]<e0;++j)if(!inner.length||inner[inner.length-1]!==cut[j])inner.push(cut[j]);
var node=nodes[t],from=s0;pn.push(node);ps.push(s0);
for(var j=0;j<inner.length;++j){node=node.splitText(inner[j]-from);from=inner[j];pn.push(node);ps.push(from);}}
nodes=pn;starts=ps;
for(var q=0;q<found.length;++q){var len=found[q].len,at=found[q].at;
for(var i=0;i<at.length;++i){var a=at[i],b=a+len;
for(var t=locate(a);t<nodes.length&&starts[t]<b;++t){var piece=nodes[t];if(!piece.data.length)continue;
var f=document.createElement('font');f.setAttribute('style','background-color:'+data.keywordColor);
piece.parentNode.insertBefore(f,piece);f.appendChild(piece);}}}
}else{
for(var q=0;q<found.length;++q){var around=new Set(),at=found[q].at;
for(var i=0;i<at.length;++i){var el=nodes[locate(at[i])].parentNode;
if(el&&el.nodeType===1&&el!==body&&el!==document.documentElement)around.add(el);}
around.forEach(function(el){var up=el.parentNode;if(!up)return;while(el.firstChild)up.insertBefore(el.firstChild,el);up.removeChild(el);});}
}}
return JSON.stringify(out);)JS";

// Every CString reaches the payload as UTF-8 text; ScriptJson later turns invalid bytes into
// U+FFFD instead of throwing.
nlohmann::json Utf8(const CString& text) { return text.ToUtf8(); }

}  // namespace

std::array<std::pair<CString, CString>, 8> InfoTemplateValues(const CInfoRecord* record) {
    std::array<std::pair<CString, CString>, 8> values;
    // Ids are filled before the null check, so without a record each pair still has its id and an
    // empty value, and all eight placeholders are still set.
    for (size_t i = 0; i < values.size(); ++i) values[i].first = CString(kInfoPlaceholderIds[i]);
    if (!record) return values;
    // Listed in the order of kInfoPlaceholderIds: texts[i] goes with the i-th id, so reordering
    // one array without the other puts values under the wrong placeholders.
    const CString* texts[] = {&record->m_strName,    &record->m_strFileName,    &record->m_strCreated,
                              &record->m_strId,      &record->m_strDescription, &record->m_strUrl,
                              &record->m_strLastRun, &record->m_strNextRun};
    for (size_t i = 0; i < values.size(); ++i)
        values[i].second = mq::ShortForMessage(texts[i]->view(), kInfoValueChars);
    return values;
}

// Without a record, templateId is ignored and the "No information" template is chosen.
int InfoTemplateToShow(int templateId, const CInfoRecord* record) { return record ? templateId : IDR_NO_INFORMATION; }

void ShowInfoTemplate(CHtmlCtrlExView& view, int templateId, const CInfoRecord* record) {
    // The values are recorded before the navigation, so they are already there when the template
    // loads.
    for (const auto& [id, value] : InfoTemplateValues(record)) view.SetElementAttribute(id, value, 1);
    view.NavigateToResource(InfoTemplateToShow(templateId, record));
}

std::string ScriptJson(const nlohmann::json& value) {
    const std::string json = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(json.size() + 16);
    for (size_t i = 0; i < json.size(); ++i) {
        out += json[i];
        // "</" can only occur inside a JSON string, where "\/" reads back as "/": a value
        // "</script>" is written "<\/script>" and still decodes to the same text.
        if (json[i] == '<' && i + 1 < json.size() && json[i + 1] == '/') out += '\\';
    }
    return out;
}

// The same source text that BuildPageScript embeds, for callers that build their own index.
std::string_view MqlIndexFunction() { return kMqlIndex; }

std::string BuildPageScript(std::string_view body, const nlohmann::json& payload) {
    // Shape: "(function(find,data){\n<body>\n})((<index>)(document),<json>);". The index runs its
    // one pass over [mql] elements before the body starts, and the call is the script's last
    // expression, so its value is the body's return value.
    std::string script = "(function(find,data){\n";
    script += body;
    script += "\n})((";
    script += kMqlIndex;
    script += ")(document),";
    script += ScriptJson(payload);
    script += ");";
    return script;
}

CPageMarks MarksFromResult(const CTaskRunResultData& result) {
    CPageMarks marks;
    // m_NewHtmls is keyed by mql; m_strSecond becomes the tag and m_strFirst the new markup. The
    // changes keep the map's key order.
    for (const auto& [mql, entry] : result.m_NewHtmls)
        marks.changes.push_back({entry.m_strSecond, mql, entry.m_strFirst});
    marks.newColor = CCommonFunctions::ColorToHtml(result.m_crNewChanges);
    // The ignore-case flag only affects the splitting; the marking script folds case itself, so
    // only the keyword text is passed on.
    for (const CKeywordItem& item : CTaskRunResultData::SplitKeywords(result.m_strKeywords, result.m_bIgnoreCharCase))
        marks.keywords.push_back(item.m_strKeyword);
    // True wraps each occurrence in a font element coloured keywordColor; false unwraps the
    // element directly around the start of each occurrence.
    marks.wrap = result.m_bUseKeywordsHighlight;
    marks.keywordColor = CCommonFunctions::ColorToHtml(result.m_crKeywordsHighlight);
    return marks;
}

std::string BuildMarkingScript(const CPageMarks& marks) {
    // Starting from json::array() makes an empty list arrive as [] rather than null.
    nlohmann::json changes = nlohmann::json::array();
    for (const CPageMarks::CChange& change : marks.changes)
        changes.push_back({{"tag", Utf8(change.tag)}, {"mql", Utf8(change.mql)}, {"html", Utf8(change.html)}});
    nlohmann::json keywords = nlohmann::json::array();
    for (const CString& keyword : marks.keywords) keywords.push_back(Utf8(keyword));
    // The keys are the names the marking body reads as data.changes, data.newColor and so on. A
    // change with empty html is skipped there, and a td is framed in newColor instead of being
    // replaced.
    const nlohmann::json payload = {{"changes", std::move(changes)},
                                    {"newColor", Utf8(marks.newColor)},
                                    {"keywords", std::move(keywords)},
                                    {"wrap", marks.wrap},
                                    {"keywordColor", Utf8(marks.keywordColor)}};
    // The marking body finds changed elements through find and returns JSON.stringify of its
    // counts, which becomes the script's value.
    return BuildPageScript(kMarking, payload);
}

}  // namespace mq::ui
