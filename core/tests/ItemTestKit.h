// Making and comparing the parameters of task items in tests.
#pragma once

#include "TaskData.h"

#include <gtest/gtest.h>

#include <set>

inline CParamData MakeParam(int id, int type, const CString& name, const CString& value = CString()) {
    CParamData param;
    param.m_nId = id;
    param.m_nType = type;
    param.m_strName = name;
    param.m_strValue = value;
    return param;
}

// Every parameter of `expected` has its equal at the same position of `actual`, field by field;
// the values of the parameter ids in `ownValues` are not compared.
inline void ExpectSameParameters(const CTaskData& actual, const CTaskData& expected,
                                 const std::set<int>& ownValues = {}) {
    ASSERT_EQ(actual.GetParamCount(), expected.GetParamCount()) << expected.m_strName.ToUtf8();
    for (const auto& [position, want] : expected.m_Params) {
        const CParamData* got = actual.GetParam(position);
        ASSERT_NE(got, nullptr) << position;
        SCOPED_TRACE(want.m_strName.ToUtf8());
        EXPECT_EQ(got->m_nId, want.m_nId);
        EXPECT_EQ(got->m_nType, want.m_nType);
        EXPECT_EQ(got->m_strName.ToUtf8(), want.m_strName.ToUtf8());
        EXPECT_EQ(got->m_strDescription.ToUtf8(), want.m_strDescription.ToUtf8());
        EXPECT_EQ(got->m_strGroupName.ToUtf8(), want.m_strGroupName.ToUtf8());
        if (!ownValues.count(want.m_nId)) {
            EXPECT_EQ(got->m_strValue.ToUtf8(), want.m_strValue.ToUtf8());
        }
        EXPECT_EQ(got->m_nMaxSize, want.m_nMaxSize);
        EXPECT_EQ(got->m_nMinValue, want.m_nMinValue);
        EXPECT_EQ(got->m_nMaxValue, want.m_nMaxValue);
        EXPECT_EQ(got->m_bEditable, want.m_bEditable);
        EXPECT_EQ(got->m_bHidden, want.m_bHidden);
        EXPECT_EQ(got->m_bDisabled, want.m_bDisabled);
        EXPECT_EQ(got->m_bSetFocus, want.m_bSetFocus);
        EXPECT_EQ(got->m_bOpenBeforeSaveAsTask, want.m_bOpenBeforeSaveAsTask);
        EXPECT_EQ(got->m_bOpenBeforeSaveAsTemplate, want.m_bOpenBeforeSaveAsTemplate);
    }
}
