/*
 * Builds the property-pane rows for one task item from its parameters, and carries each edit back
 * into the item. Build walks the item's parameters in position order and fills one CGridProperty
 * per known type: its kind, value, options, flags and spin range. It reveals a hidden property
 * when a controlling property built earlier holds a matching option text. ApplyChange then writes
 * a changed value into the shown item, updates the tree node texts and toggles dependent
 * properties through ShowExactly, returning CGridEffects for the pane to act on. EndDateAnswer and
 * PageElementsButton finish the two edits that need a dialog.
 */
#include "TaskGridModel.h"

#include "ResStrings.h"
#include "Text.h"
#include "VigiletStrings.h"

#include <algorithm>
#include <initializer_list>

namespace mq::vigilets {
namespace {

// Option texts that the plug-ins' parameters store.
constexpr const char16_t* kSpecifedTasks = u"Specifed tasks";
constexpr const char16_t* kSpecifedElement = u"Specifed monitoring element in specifed task";
constexpr const char16_t* kAllElementsInTask = u"All monitoring elements in specifed task";
constexpr const char16_t* kAllElementsPrevious = u"All monitoring element in previous task";
constexpr const char16_t* kAllElementsAllPrevious = u"All monitoring element in all previous tasks";
constexpr const char16_t* kUsePageElements = u"Use page elements for this page";
constexpr const char16_t* kYes = u"Yes";
// Shares the header's text, so Build's date options and ApplyChange's end-date test compare
// against the same string.
constexpr const char16_t* kSpecifiedDate = CTaskGridModel::kSpecifiedDate;

// Matching ignores case, so a value stored as "yes" still counts as kYes; an empty list never
// matches.
bool IsOneOf(const CString& value, std::initializer_list<const char16_t*> texts) {
    for (const char16_t* text : texts) {
        if (value.CompareNoCase(CString(text)) == 0) return true;
    }
    return false;
}

// Copies each literal into a CString in the list's order, which becomes the drop-down order.
std::vector<CString> Texts(std::initializer_list<const char16_t*> texts) { return {texts.begin(), texts.end()}; }

// A value longer than its parameter's maximum (a file written by hand) shows as far as the
// maximum allows; the parameter keeps the whole value until the user changes it.
CString ShownValue(const CParamData& param) {
    const CString& value = param.m_strValue;
    // A maximum of zero or less means no limit, and a value within the maximum comes back
    // unchanged.
    if (param.m_nMaxSize <= 0 || value.GetLength() <= param.m_nMaxSize) return value;
    // The cut length comes from WholeCharsLength over the value and the maximum, and Left keeps
    // that many units.
    return value.Left(static_cast<int>(mq::WholeCharsLength(value.view(), static_cast<size_t>(param.m_nMaxSize))));
}

// Loads each resource text in the order of the ids given.
std::vector<CString> ResTexts(std::initializer_list<unsigned> ids) {
    std::vector<CString> texts;
    for (unsigned id : ids) texts.push_back(LoadResString(id));
    return texts;
}

}  // namespace

CString CTaskGridModel::ColorText(unsigned red, unsigned green, unsigned blue) {
    // Packs the channels with red in bits 0-7, green in 8-15 and blue in 16-23, each masked to a
    // byte first. For example, red 255, green 128 and blue 0 give 255 + 128*256 = 33023, and a
    // channel of 300 keeps only 44.
    return CString::Formatted(u"%u", (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

std::vector<CString> CTaskGridModel::TaskIdOptions(const CTaskBase& model) {
    std::vector<int> ids;
    const CTaskDataMap& items = model.GetTaskItems();
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = items.FindAt(i);
        // Skips missing entries and the item of the global-parameters type, so that item never
        // appears as a choice.
        if (entry && entry->second.m_nType != TASK_TYPE_GLOBAL_PARAMETERS) ids.push_back(entry->first);
    }
    // Ids are sorted as numbers before formatting, so the options come out ascending however the
    // map stores them.
    std::sort(ids.begin(), ids.end());
    std::vector<CString> texts;
    for (int id : ids) texts.push_back(CTaskBase::FormatItemNumber(id));
    return texts;
}

int CTaskGridModel::DropDownChoices(const CGridProperty& property, std::vector<CString>& choices) {
    // The caller's vector is replaced, not appended to.
    choices = property.options;
    // An empty value selects nothing and adds no extra choice.
    if (property.value.IsEmpty()) return -1;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].CompareNoCase(property.value) == 0) return static_cast<int>(i);
    }
    // A value outside the options is appended as the last choice and selected: options Yes/No with
    // value "Maybe" give three choices and index 2.
    choices.push_back(property.value);
    return static_cast<int>(choices.size()) - 1;
}

// Linear search where the first property with the id wins. The pointer lasts only until
// m_Properties next grows or is cleared.
CGridProperty* CTaskGridModel::Find(int id) {
    for (CGridProperty& property : m_Properties) {
        if (property.id == id) return &property;
    }
    return nullptr;
}

std::vector<CString> CTaskGridModel::Groups() const {
    std::vector<CString> groups;
    for (const CGridProperty& property : m_Properties) {
        // Keeps first-seen order rather than sorting, and compares names exactly; an empty group
        // name counts as a group like any other.
        if (std::find(groups.begin(), groups.end(), property.group) == groups.end()) groups.push_back(property.group);
    }
    return groups;
}

void CTaskGridModel::Build(const CTaskData& item, const CTaskBase& model, int iconCount, bool focusOnOpen) {
    // Called before any of the resource texts below are loaded.
    RegisterVigiletStrings();
    // Clear also forgets the shown item and node. SetShownItem has to follow a rebuild, or changes
    // go to the editor's selection.
    Clear();
    m_nFocus = -1;
    // A rule finds only the properties built before it, those of lower positions.
    auto valueOf = [this](int id) -> const CString* {
        const CGridProperty* other = Find(id);
        return other ? &other->value : nullptr;
    };
    // A rule holds only for a non-empty value equal, ignoring case, to one of the texts; a missing
    // controlling property keeps the dependent hidden.
    auto shownWhen = [&](int id, std::initializer_list<const char16_t*> texts) {
        const CString* value = valueOf(id);
        return value && !value->IsEmpty() && IsOneOf(*value, texts);
    };

    for (const auto& [position, param] : item.m_Params) {
        CGridProperty p;
        p.id = param.m_nId;
        p.position = position;
        p.type = param.m_nType;
        p.name = param.m_strName;
        p.description = param.m_strDescription;
        p.group = param.m_strGroupName;
        // The shown value may be cut to the maximum; the parameter itself is not touched here.
        p.value = ShownValue(param);
        p.maxLength = param.m_nMaxSize;
        // reselect needs both the editor's focus flag and the parameter's set-focus flag.
        p.reselect = focusOnOpen && param.m_bSetFocus;
        // Starts from the parameter's own hidden flag; the cases below can only clear it, never
        // set it.
        bool hidden = param.m_bHidden;
        switch (param.m_nType) {
            case PARAM_TYPE_STRING: break;
            case PARAM_TYPE_MULTILINESTRING:
            case PARAM_TYPE_DATETIME:
            case PARAM_TYPE_WEBURL: p.kind = EPropertyKind::MultiEdit; break;
            case PARAM_TYPE_NUMBER:
                p.kind = EPropertyKind::Number;
                // Replaces the shown text with the decimal form of the integer TextToInt reads, so
                // original below holds that form too.
                p.value = CString::Formatted(u"%i", CCommonFunctions::TextToInt(param.m_strValue));
                // A number is revealed when no min-changes-limit switch was built before it, or
                // when that switch holds Yes; this applies to each number parameter.
                if (!Find(PARAM_ID_USE_MIN_CHANGES_LIMIT) || shownWhen(PARAM_ID_USE_MIN_CHANGES_LIMIT, {kYes}))
                    hidden = false;
                break;
            case PARAM_TYPE_TASKID:
                p.options = TaskIdOptions(model);
                if (shownWhen(PARAM_ID_SOURCE_TYPE, {kSpecifedTasks, kSpecifedElement, kAllElementsInTask}))
                    hidden = false;
                break;
            case PARAM_TYPE_REPEAT:
                // Offers schedule types 1 through 20 as texts, in that order.
                for (int type = 1; type <= 20; ++type) p.options.push_back(CTaskBase::ScheduleTypeToText(type));
                break;
            case PARAM_TYPE_FILENAME:
            case PARAM_TYPE_PATH:
                p.kind = EPropertyKind::MultiEdit;
                p.openDialog = param.m_bOpenFileDialog;
                p.defaultExt = param.m_strDefaultExt;
                p.filter = param.m_strFileFilter;
                break;
            case PARAM_TYPE_TASKICON:
                p.kind = EPropertyKind::IconList;
                p.value = CString::Formatted(u"%i", CCommonFunctions::TextToInt(param.m_strValue));
                // One option per icon, numbered from 1; an iconCount of zero or less leaves the
                // list empty.
                for (int i = 1; i <= iconCount; ++i) p.options.push_back(CString::Formatted(LoadResString(212), i));
                break;
            case PARAM_TYPE_LOGICAL: p.options = Texts({u"Yes", u"No"}); break;
            case PARAM_TYPE_ALERTANIMTYPE: p.options = ResTexts({203, 204, 205, 206}); break;
            case PARAM_TYPE_LOGICALSOURCE:
                p.options = Texts({u"Previous task", u"All previous tasks", kSpecifedTasks, kSpecifedElement,
                                   kAllElementsInTask, kAllElementsPrevious, kAllElementsAllPrevious,
                                   u"All previous task with all monitoring elements"});
                break;
            case PARAM_TYPE_CONDITIONTYPE:
                p.options = Texts({u"Contain", u"Not contain", u"Equal", u"Not equal"});
                break;
            case PARAM_TYPE_PRIORITY: p.options = ResTexts({191, 192, 193}); break;
            case PARAM_TYPE_DATE: p.options = Texts({u"It's not used", kSpecifiedDate}); break;
            case PARAM_TYPE_LOGICALOPER: p.options = Texts({u"And", u"Or"}); break;
            case PARAM_TYPE_ERRORPROCESSING: p.options = ResTexts({247, 248}); break;
            case PARAM_TYPE_LOGTYPE: p.options = ResTexts({251, 252, 253}); break;
            case PARAM_TYPE_REMOVECOMBO: p.options = Texts({u"Remove from page", u"Don't change"}); break;
            case PARAM_TYPE_DOWNLREMOVECOMBO:
                p.options = Texts({u"Download to local disk", u"Download from web site always", u"Don't change"});
                break;
            case PARAM_TYPE_PAGEELEMENTCOMBO: p.options = Texts({u"Don't use page elements", kUsePageElements}); break;
            case PARAM_TYPE_PAGEELEMENTSOURCE:
                p.kind = EPropertyKind::MultiEdit;
                p.pageElements = true;
                // An empty value or the empty monitoring-items markup shows a resource text
                // instead. original takes that text too, so it does not count as a change.
                if (p.value.IsEmpty() || p.value == CString(kEmptyMonitoringItems)) p.value = LoadResString(42);
                if (shownWhen(PARAM_ID_USE_PAGE_ELEMENTS, {kUsePageElements})) hidden = false;
                break;
            case PARAM_TYPE_PAGEELEMENTNAME:
                if (shownWhen(PARAM_ID_SOURCE_TYPE, {kSpecifedElement})) hidden = false;
                break;
            case PARAM_TYPE_COLOR:
                p.kind = EPropertyKind::Color;
                p.value = CString::Formatted(
                    u"%u", static_cast<unsigned>(CCommonFunctions::ParseDecimalColor(param.m_strValue)));
                // Only the keywords-highlight colour has a show rule; other colours keep their own
                // hidden flag.
                if (p.id == PARAM_ID_KEYWORDS_HIGHLIGHT_COLOR && shownWhen(PARAM_ID_USE_KEYWORDS_HIGHLIGHT, {kYes}))
                    hidden = false;
                break;
            case PARAM_TYPE_LOGICAL2:
                p.options = Texts({u"Yes", u"No"});
                if (shownWhen(PARAM_ID_SOURCE_TYPE,
                              {kSpecifedElement, kAllElementsInTask, kAllElementsPrevious, kAllElementsAllPrevious}))
                    hidden = false;
                break;
            default: continue;  // no property for a type outside 1-26
        }
        // original is taken after the type's normalisation, so the grid marks a change only
        // against the shown form.
        p.original = p.value;
        p.editable = param.m_bEditable;
        // Only a plain-text property that cannot be typed in and has options becomes
        // drop-down-only.
        p.dropDownOnly = p.kind == EPropertyKind::Text && !p.editable && !p.options.empty();
        p.enabled = !param.m_bDisabled;
        p.shown = !hidden;
        // A spin range needs both bounds; -1 in either leaves spinMin and spinMax at -1.
        if (param.m_nMinValue != -1 && param.m_nMaxValue != -1)
            p.spinMin = param.m_nMinValue, p.spinMax = param.m_nMaxValue;
        // Each later set-focus property overwrites m_nFocus, so the last one in position order
        // wins.
        if (p.reselect) m_nFocus = p.id;
        m_Properties.push_back(std::move(p));
    }
}

void CTaskGridModel::ShowExactly(int id, bool show, CGridEffects& effects) {
    CGridProperty* property = Find(id);
    if (!property) return;
    // Shown and enabled move together. A missing id adds nothing to the effects; otherwise the id
    // is listed as refreshed even when nothing changed.
    property->shown = property->enabled = show;
    effects.refreshed.push_back(id);
}

CTaskData* CTaskGridModel::ShownItem(CTaskEditorModel& editor) const {
    // After SetShownItem the change goes to that item by id, and an id no longer in the model
    // gives null; before it, the change goes to the editor's current selection.
    return m_nItemId >= 0 ? editor.Model().GetTaskItems().Find(m_nItemId) : editor.GetSelectedItem();
}

CGridEffects CTaskGridModel::ApplyChange(CTaskEditorModel& editor, int id, const CString& valueText) {
    CGridEffects effects;
    CTaskData* item = ShownItem(editor);
    CParamData* param = item ? item->FindParam(id) : nullptr;
    CGridProperty* property = Find(id);
    // Nothing happens, not even the modified flag, unless both the item's parameter and its
    // property exist.
    if (!param || !property) return effects;
    // The editor is marked modified only for a real change, but the value is written back either
    // way.
    if (param->m_strValue != valueText) editor.SetModified(true);
    param->SetValue(valueText);
    property->value = valueText;
    IEditorTree* tree = editor.GetTree();
    // The node is the stored one after SetShownItem; otherwise it is the tree's selected node, or
    // none without a tree.
    const HTREEITEM node = m_nItemId >= 0 ? m_hNode : tree ? tree->GetSelectedItem() : nullptr;
    switch (id) {
        case PARAM_ID_NAME:
            if (node) tree->SetItemText(node, 0, valueText);
            // Renaming the root item may rename a new vigilet's file. An empty result means no
            // rename, and the filename property is then left alone.
            if (item == editor.GetRootItem()) {
                const CString file = editor.RenameNewVigiletFile(valueText);
                CGridProperty* fileProperty = Find(PARAM_ID_VIGILET_FILENAME);
                if (!file.IsEmpty() && fileProperty) {
                    fileProperty->value = file;
                    effects.refreshed.push_back(PARAM_ID_VIGILET_FILENAME);
                }
            }
            break;
        case PARAM_ID_DESCRIPTION:
            if (node) tree->SetItemText(node, 2, valueText);
            break;
        case PARAM_ID_SOURCE_TYPE: {
            // Three source types need task ids; with one of them the id property is also selected
            // with its editor open.
            const bool taskIds = IsOneOf(valueText, {kSpecifedTasks, kAllElementsInTask, kSpecifedElement});
            ShowExactly(PARAM_ID_TASK_ID, taskIds, effects);
            if (taskIds && Find(PARAM_ID_TASK_ID)) effects.select = PARAM_ID_TASK_ID, effects.edit = true;
            ShowExactly(PARAM_ID_MONITORING_ELEMENT, IsOneOf(valueText, {kSpecifedElement}), effects);
            ShowExactly(PARAM_ID_SAVE_PAGE_AS_SNAPSHOT,
                        IsOneOf(valueText,
                                {kSpecifedElement, kAllElementsInTask, kAllElementsPrevious, kAllElementsAllPrevious}),
                        effects);
            break;
        }
        case PARAM_ID_END_DATE:
            // Choosing the date choice leaves the dialog to the pane; EndDateAnswer then settles
            // value and original.
            if (IsOneOf(valueText, {kSpecifiedDate}))
                effects.askEndDate = true;
            else
                property->original = valueText;  // the end date never shows as changed
            break;
        case PARAM_ID_USE_PAGE_ELEMENTS: {
            const bool use = IsOneOf(valueText, {kUsePageElements});
            ShowExactly(PARAM_ID_PAGE_ELEMENTS, use, effects);
            if (use && Find(PARAM_ID_PAGE_ELEMENTS)) effects.select = PARAM_ID_PAGE_ELEMENTS, effects.edit = true;
            break;
        }
        case PARAM_ID_USE_KEYWORDS_HIGHLIGHT:
        case PARAM_ID_USE_MIN_CHANGES_LIMIT: {
            // Both switches share one rule. Yes shows and selects the dependent property without
            // opening its editor; anything else hides and disables it.
            const int dependent =
                id == PARAM_ID_USE_KEYWORDS_HIGHLIGHT ? PARAM_ID_KEYWORDS_HIGHLIGHT_COLOR : PARAM_ID_MIN_CHANGES_LIMIT;
            const bool yes = IsOneOf(valueText, {kYes});
            ShowExactly(dependent, yes, effects);
            if (yes && Find(dependent)) effects.select = dependent;
            break;
        }
        default: break;
    }
    return effects;
}

void CTaskGridModel::EndDateAnswer(CTaskEditorModel& editor, const std::optional<SYSTEMTIME>& date) {
    CGridProperty* property = Find(PARAM_ID_END_DATE);
    if (!property) return;
    // On OK the date is formatted from month, day and year into both value and original, so it
    // never shows as changed. On cancel the value goes back to the last original, and the editor
    // is not marked modified.
    if (date) {
        property->value = property->original =
            CString::Formatted(LoadResString(363), date->wMonth, date->wDay, date->wYear);
        editor.SetModified(true);
    } else {
        property->value = property->original;
    }
    // The end date is written to the root item's parameter, whichever item the grid shows.
    if (CTaskData* global = editor.GetRootItem()) {
        if (CParamData* param = global->FindParam(PARAM_ID_END_DATE)) param->SetValue(property->value);
    }
}

std::optional<CString> CTaskGridModel::PageElementsButton(CTaskEditorModel& editor, IEditorSeams& seams,
                                                          CGridEffects& effects) {
    CGridProperty* elements = Find(PARAM_ID_PAGE_ELEMENTS);
    CGridProperty* address = Find(PARAM_ID_URL);
    CTaskData* item = ShownItem(editor);
    // Returns none, with no message, when the elements, the address or the item is missing.
    if (!elements || !address || !item) return std::nullopt;
    // An empty address stops before the picker: the message is shown and the address property is
    // selected for editing.
    if (address->value.IsEmpty()) {
        seams.Message(551, 0, MB_OK | MB_ICONERROR);
        effects.select = PARAM_ID_URL;
        effects.edit = true;
        return std::nullopt;
    }
    const CParamData* current = item->FindParam(PARAM_ID_PAGE_ELEMENTS);
    // The picker starts from the item's stored elements, not the shown text, which may be the
    // placeholder resource text.
    const std::optional<CPageElementsAnswer> answer =
        seams.PickPageElements(address->value, current ? current->m_strValue : CString());
    if (!answer) return std::nullopt;
    if (!answer->address.IsEmpty() && answer->address != address->value) {
        // The elements were picked on another page: the item watches that page from now on, and
        // the site address follows when it named the old page or nothing.
        const CString old = address->value;
        editor.SetModified(true);
        if (CParamData* url = item->FindParam(PARAM_ID_URL)) url->SetValue(answer->address);
        address->value = answer->address;
        effects.refreshed.push_back(PARAM_ID_URL);
        CParamData* base = item->FindParam(PARAM_ID_SITE_BASE_URL);
        // For example, with old address A and a base of A or empty, picking on page B sets the
        // base to B as well; a base holding anything else stays.
        if (base && (base->m_strValue.IsEmpty() || base->m_strValue == old)) {
            base->SetValue(answer->address);
            if (CGridProperty* baseProperty = Find(PARAM_ID_SITE_BASE_URL)) baseProperty->value = answer->address;
            effects.refreshed.push_back(PARAM_ID_SITE_BASE_URL);
        }
    }
    // The picked elements are returned, not written into the item here.
    return answer->items;
}

}  // namespace mq::vigilets
