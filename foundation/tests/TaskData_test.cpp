/*
 * Checks the task-template data model: CParamData read from a <Param> XML element, with type-name
 * lookup and variable substitution; CTaskData, which holds parameters by position, child items and
 * a results pointer it does not own; and CTaskDataMap, which keeps items by id along with an
 * insertion-order list. Parameter tests build XML text and pass it to ReadFromXml through the Read
 * helper, then inspect both the returned flag and the fields. Item and map tests build objects
 * directly and check lookups, copies and ordering. Every test makes its own objects, so no state
 * is shared between them.
 */
#include "TaskData.h"
#include "TaskRunResult.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace {

// Parses one <Param .../> element written as XML text.
class ParamXml {
public:
    // The parse result is not checked here. Element() passes whatever root TinyXML produced,
    // possibly none, straight to ReadFromXml.
    explicit ParamXml(const std::string& xml) { m_doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8); }
    const TiXmlElement* Element() const { return m_doc.RootElement(); }

private:
    // The document owns the element, so the pointer from Element() is valid only while this object
    // lives.
    TiXmlDocument m_doc;
};

// The variables argument defaults to no map. When ok is given it receives ReadFromXml's return, so
// a test can check both the flag and the partly filled parameter.
CParamData Read(const std::string& xml, const CTaskVariableMap* variables = nullptr, bool* ok = nullptr) {
    // doc stays alive until ReadFromXml returns, which keeps the element pointer valid for the
    // whole read.
    ParamXml doc(xml);
    CParamData param;
    const bool result = param.ReadFromXml(doc.Element(), variables);
    if (ok) *ok = result;
    return param;
}

// Type codes run from 1 to 26 in the order of this array, so names[code - 1] is the name for that
// code; for example, code 3 is "number" and code 26 is "logical2".
TEST(ParamTypeTest, EveryTypeNameMapsBothWays) {
    const char16_t* names[] = {u"string",
                               u"multilinestring",
                               u"number",
                               u"taskid",
                               u"repeat",
                               u"datetime",
                               u"filename",
                               u"path",
                               u"taskicon",
                               u"logical",
                               u"alertanimtype",
                               u"logicalsource",
                               u"conditiontype",
                               u"priority",
                               u"date",
                               u"weburl",
                               u"logicaloper",
                               u"errorprocessing",
                               u"logtype",
                               u"removecombo",
                               u"downlremovecombo",
                               u"pageelementcombo",
                               u"pageelementsource",
                               u"pageelementname",
                               u"color",
                               u"logical2"};
    // This guards the array length, because the loop below indexes the array by code.
    ASSERT_EQ(std::size(names), 26u);
    for (int code = 1; code <= 26; ++code) {
        const CString name(names[code - 1]);
        EXPECT_EQ(CParamData::ParamTypeFromName(name), code) << name.ToUtf8();
        CString upper(name);
        // Name lookup ignores case, so "NUMBER" must also give 3.
        upper.MakeUpper();
        EXPECT_EQ(CParamData::ParamTypeFromName(upper), code) << upper.ToUtf8();
        CParamData param;
        param.m_nType = code;
        // ParamTypeToName returns the lower-case spelling, so the round trip is compared with the
        // array text and not with the upper-case copy.
        EXPECT_EQ(param.ParamTypeToName(), name);
    }
}

TEST(ParamTypeTest, UnknownNamesAndCodes) {
    // Apart from case, matching is exact. Leading or trailing spaces, a plural, an unlisted suffix
    // or empty text all give 0, the no-type code.
    for (const char16_t* name : {u"", u"strings", u"number ", u" number", u"logical3", u"text"}) {
        EXPECT_EQ(CParamData::ParamTypeFromName(CString(name)), 0) << CString(name).ToUtf8();
    }
    // Codes outside 1..26, including 0 and negatives, have no name.
    for (int code : {-1, 0, 27, 1000}) {
        CParamData param;
        param.m_nType = code;
        EXPECT_TRUE(param.ParamTypeToName().IsEmpty()) << code;
    }
}

// Untouched fields keep -1 markers, type 0 and every flag off. A later test shows that a
// successful read turns absent numbers into 0, so -1 means "never read".
TEST(ParamDataTest, NewParameterDefaults) {
    CParamData p;
    EXPECT_EQ(p.m_nPosition, -1);
    EXPECT_EQ(p.m_nType, 0);
    EXPECT_EQ(p.m_nId, -1);
    EXPECT_EQ(p.m_nMaxSize, -1);
    EXPECT_EQ(p.m_nMinValue, -1);
    EXPECT_EQ(p.m_nMaxValue, -1);
    EXPECT_FALSE(p.m_bEditable || p.m_bHidden || p.m_bDisabled || p.m_bOpenBeforeSaveAsTask ||
                 p.m_bOpenBeforeSaveAsTemplate || p.m_bSetFocus || p.m_bOpenFileDialog);
}

// The type name and the yes flags are matched in any case, and TinyXML decodes entities such as
// &amp; before the values reach the parameter.
TEST(ParamDataTest, ReadsEveryAttribute) {
    bool ok = false;
    // The name attribute is written as UTF-8 bytes and must arrive as the wide text compared
    // below.
    const CParamData p = Read(
        "<Param id=\"52\" name=\"Gr\xC3\xB6\xC3\x9F"
        "e\" description=\"Minimal &amp; more\" groupname=\"Main\" "
        "type=\"NUMBER\" maxsize=\"3\" value=\"10\" editable=\"yes\" hidden=\"YES\" disabled=\"Yes\" "
        "setfocus=\"yEs\" openbeforesaveastask=\"yes\" openbeforesaveastemplate=\"yes\" minvalue=\"1\" "
        "maxvalue=\"100\"/>",
        nullptr, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(p.m_nType, PARAM_TYPE_NUMBER);
    EXPECT_EQ(p.m_nId, 52);
    EXPECT_EQ(p.m_strName, CString(u"Größe"));
    EXPECT_EQ(p.m_strDescription, CString(u"Minimal & more"));
    // The visible text, nothing cut off: saving and loading again leaves it unchanged.
    EXPECT_EQ(p.m_strGroupName, CString(u"Main"));
    EXPECT_EQ(p.m_nMaxSize, 3);
    EXPECT_EQ(p.m_strValue, CString(u"10"));
    EXPECT_TRUE(p.m_bEditable && p.m_bHidden && p.m_bDisabled && p.m_bSetFocus && p.m_bOpenBeforeSaveAsTask &&
                p.m_bOpenBeforeSaveAsTemplate);
    EXPECT_EQ(p.m_nMinValue, 1);
    EXPECT_EQ(p.m_nMaxValue, 100);
    // Reading does not set the position. The item tests show that AddParam sets it.
    EXPECT_EQ(p.m_nPosition, -1);
}

// Every numeric attribute that is absent reads as 0, not the -1 default. A flag is set only by the
// word yes, in any case; true, 1, y, empty text and yess all leave it off.
TEST(ParamDataTest, MissingNumbersReadAsZeroAndFlagsOnlyForYes) {
    bool ok = false;
    const CParamData p = Read(
        "<Param type=\"string\" editable=\"true\" hidden=\"1\" disabled=\"no\" setfocus=\"y\" "
        "openbeforesaveastask=\"\" openbeforesaveastemplate=\"yess\"/>",
        nullptr, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(p.m_nId, 0);
    EXPECT_EQ(p.m_nMaxSize, 0);
    EXPECT_EQ(p.m_nMinValue, 0);
    EXPECT_EQ(p.m_nMaxValue, 0);
    EXPECT_TRUE(p.m_strName.IsEmpty());
    EXPECT_TRUE(p.m_strValue.IsEmpty());
    EXPECT_TRUE(p.m_strGroupName.IsEmpty());
    EXPECT_FALSE(p.m_bEditable || p.m_bHidden || p.m_bDisabled || p.m_bSetFocus || p.m_bOpenBeforeSaveAsTask ||
                 p.m_bOpenBeforeSaveAsTemplate);
}

// An unrecognised type name fails the read before any other attribute is taken, so id keeps -1 and
// name and value stay empty even though the element carries them.
TEST(ParamDataTest, UnknownTypeOrNoElementFailsAndReadsNothingElse) {
    bool ok = true;
    const CParamData p = Read("<Param type=\"strings\" id=\"5\" name=\"X\" value=\"v\"/>", nullptr, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.m_nType, 0);
    EXPECT_EQ(p.m_nId, -1);
    EXPECT_TRUE(p.m_strName.IsEmpty());
    EXPECT_TRUE(p.m_strValue.IsEmpty());

    // An element with no type attribute at all also fails.
    Read("<Param id=\"5\"/>", nullptr, &ok);
    EXPECT_FALSE(ok);

    CParamData q;
    q.m_strName = u"kept";
    // A null element fails and leaves the object exactly as it was. The one-argument call relies
    // on the default for the variables map.
    EXPECT_FALSE(q.ReadFromXml(nullptr));
    EXPECT_EQ(q.m_strName, CString(u"kept"));
}

// useMap chooses between passing &variables and passing null, so a missing map can be tested
// alongside an empty one.
struct SubstitutionCase {
    const char* xml;
    CTaskVariableMap variables;
    bool useMap;
    const char16_t* expected;
};

TEST(ParamDataTest, VariableSubstitution) {
    const CString fileVar(kVigiletFilenameVariable);
    const CTaskVariableMap withFile{{fileVar, u"/home/u/News.ql_vigilet"}, {u"%url%", u"http://a.example/"}};
    const CTaskVariableMap withoutFile{{u"%url%", u"http://a.example/"}};
    // The last case traces the order the other way round: %a% is applied first while the value is
    // still %b%, then %b% turns into %a%, and no later key runs. The value therefore ends as %a%,
    // not A.
    const SubstitutionCase cases[] = {
        // The vigilet file name parameter takes the mapped text, whatever its own value.
        {"<Param type=\"filename\" name=\"VIGILET FILENAME\" value=\"old %url%\"/>", withFile, true,
         u"/home/u/News.ql_vigilet"},
        // Without that key it keeps its text as it stands, with no other replacement.
        {"<Param type=\"filename\" name=\"Vigilet filename\" value=\"old %url%\"/>", withoutFile, true, u"old %url%"},
        {"<Param type=\"filename\" name=\"Vigilet filename\" value=\"old\"/>", {}, false, u"old"},
        // Every occurrence of a key, case-sensitive.
        {"<Param type=\"weburl\" name=\"Web page (Url)\" value=\"%url%x%url%\"/>", withFile, true,
         u"http://a.example/xhttp://a.example/"},
        {"<Param type=\"weburl\" name=\"Web page (Url)\" value=\"%URL%\"/>", withFile, true, u"%URL%"},
        {"<Param type=\"string\" name=\"Name\" value=\"\"/>", withFile, true, u""},
        {"<Param type=\"string\" name=\"Name\" value=\"%url%\"/>", {}, false, u"%url%"},
        // The file-name variable is never replaced in other parameters.
        {"<Param type=\"string\" name=\"Path\" value=\"%TaskTemplateVariable_vigilet_filename%\"/>", withFile, true,
         u"%TaskTemplateVariable_vigilet_filename%"},
        // Keys are applied in ascending order: a replacement holding a later key is replaced again.
        {"<Param type=\"string\" name=\"N\" value=\"%a%\"/>", {{u"%a%", u"%b%"}, {u"%b%", u"B"}}, true, u"B"},
        {"<Param type=\"string\" name=\"N\" value=\"%b%\"/>", {{u"%b%", u"%a%"}, {u"%a%", u"A"}}, true, u"%a%"},
    };
    // ok must be true in every case, so substitution never makes a read fail.
    for (const auto& c : cases) {
        bool ok = false;
        const CParamData p = Read(c.xml, c.useMap ? &c.variables : nullptr, &ok);
        EXPECT_TRUE(ok) << c.xml;
        EXPECT_EQ(p.m_strValue, CString(c.expected)) << c.xml;
    }
}

// These are the values an item has before it is read or placed in a map, including a fixed default
// version text.
TEST(TaskDataTest, NewItemDefaults) {
    CTaskData item;
    EXPECT_EQ(item.m_nIndex, -1);
    EXPECT_EQ(item.m_nId, -1);
    EXPECT_EQ(item.m_nType, 0);
    EXPECT_EQ(item.m_strVersion, CString(u"1.0.7.100"));
    EXPECT_EQ(item.GetParamCount(), 0);
    EXPECT_EQ(item.m_Children.GetCount(), 0);
    EXPECT_EQ(item.m_nOwnerModule, 0);
    EXPECT_EQ(item.m_pResults, nullptr);
}

// AddParam stores a copy at the given position and sets its m_nPosition to match. FindParam
// searches by parameter id; when two parameters share an id it returns the one at the lowest
// position (3 before 5), whatever order they were added in.
TEST(TaskDataTest, AddParamKeepsFirstAtAPositionAndFindParamTakesLowestPosition) {
    CTaskData item;
    CParamData a;
    a.m_nId = 24;
    a.m_strValue = u"first";
    CParamData b;
    b.m_nId = 24;
    b.m_strValue = u"second";
    EXPECT_TRUE(item.AddParam(b, 5));
    EXPECT_TRUE(item.AddParam(a, 3));
    // Position 3 is taken by a, so this add is refused and a stays. Two parameters may share an
    // id, but not a position.
    EXPECT_FALSE(item.AddParam(b, 3));
    EXPECT_EQ(item.GetParamCount(), 2);
    ASSERT_NE(item.GetParam(3), nullptr);
    EXPECT_EQ(item.GetParam(3)->m_strValue, CString(u"first"));
    EXPECT_EQ(item.GetParam(3)->m_nPosition, 3);
    EXPECT_EQ(item.GetParam(5)->m_nPosition, 5);
    EXPECT_EQ(item.GetParam(4), nullptr);
    ASSERT_NE(item.FindParam(24), nullptr);
    EXPECT_EQ(item.FindParam(24)->m_nPosition, 3);
    EXPECT_EQ(item.FindParam(99), nullptr);
}

// The results list is owned outside the item. Copy and assignment carry the pointer, not the list,
// and no destructor frees it, so the list is held by unique_ptr and checked after every item has
// gone.
TEST(TaskDataTest, CopiesShareTheResultsListAndNeverFreeIt) {
    auto results = std::make_unique<CTaskRunResultList>();
    CTaskRunResultData record;
    // The record is a local object, and the list holds only its address.
    results->push_back(&record);
    {
        CTaskData item;
        item.m_nId = 7;
        CParamData p;
        p.m_strValue = u"v";
        item.AddParam(p, 1);
        CTaskData child;
        child.m_nId = 8;
        // Children are kept by id in a CTaskDataMap, so a copy of the item also copies that map.
        item.m_Children.Insert(8, child);
        item.m_pResults = results.get();
        {
            CTaskData copy(item);
            EXPECT_EQ(copy.m_pResults, results.get());
            // Parameters and children are copies of their own.
            copy.GetParam(1)->SetValue(u"changed");
            copy.m_Children.Find(8)->m_strName = u"changed";
            EXPECT_EQ(item.GetParam(1)->m_strValue, CString(u"v"));
            EXPECT_TRUE(item.m_Children.Find(8)->m_strName.IsEmpty());
        }
        CTaskData assigned;
        assigned = item;
        EXPECT_EQ(assigned.m_pResults, results.get());
        EXPECT_EQ(assigned.m_nId, 7);
    }
    // Both items are gone; the list and its record are still there.
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0], &record);
}

// Insert keeps the first item under an id and returns false for a duplicate. FindAt walks
// insertion order, not key order, so id 10 comes before 2. Negative indexes and indexes past the
// end give null.
TEST(TaskDataMapTest, InsertKeepsFirstItemAndOrderListHasEveryIdOnce) {
    CTaskDataMap map;
    CTaskData a;
    a.m_strName = u"a";
    CTaskData b;
    b.m_strName = u"b";
    EXPECT_TRUE(map.Insert(10, a));
    EXPECT_TRUE(map.Insert(2, b));
    EXPECT_FALSE(map.Insert(10, b));
    ASSERT_EQ(map.GetCount(), 2);
    ASSERT_NE(map.FindAt(0), nullptr);
    EXPECT_EQ(map.FindAt(0)->first, 10);
    EXPECT_EQ(map.FindAt(0)->second.m_strName, CString(u"a"));
    EXPECT_EQ(map.FindAt(1)->first, 2);
    EXPECT_EQ(map.FindAt(2), nullptr);
    EXPECT_EQ(map.FindAt(-1), nullptr);
}

// Remove drops the id from both the lookup and the order list, so later FindAt indexes shift down:
// removing 1 from 5, 1, 9 leaves the order 5, 9. A second Remove of the same id returns false.
TEST(TaskDataMapTest, RemoveTakesTheIdOutOfTheOrderList) {
    CTaskDataMap map;
    for (int id : {5, 1, 9}) map.Insert(id, CTaskData());
    EXPECT_TRUE(map.Remove(1));
    EXPECT_FALSE(map.Remove(1));
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.FindAt(0)->first, 5);
    EXPECT_EQ(map.FindAt(1)->first, 9);
    EXPECT_EQ(map.Find(1), nullptr);
    // Inserted again, it goes to the end.
    map.Insert(1, CTaskData());
    EXPECT_EQ(map.FindAt(2)->first, 1);

    // The copy gets its own order list. RemoveAll on the original leaves the copy intact, and
    // assigning it back restores all three ids.
    CTaskDataMap copy(map);
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.FindAt(0), nullptr);
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.FindAt(2)->first, 1);
    map = copy;
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_NE(map.Find(9), nullptr);
}

}  // namespace
