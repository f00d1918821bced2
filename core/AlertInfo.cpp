/*
 * Reads an alert's description from an alert item's nine parameters and, when a second item is
 * given, the vigilet Id from it. Each parameter's text is collected first, then turned into
 * numbers and yes/no flags for a new CAlertInfo.
 */
#include "AlertInfo.h"

#include "TaskBase.h"

bool ReadAlertInfo(const CTaskData& alertItem, const CTaskData* global, bool missingIsEmpty, CAlertInfo& info) {
    // The position of each id fixes which slot of `values` holds its text; the assignments below
    // read the slots by index, so both lists must keep the same order.
    const int ids[] = {PARAM_ID_ALERT_MESSAGE,      PARAM_ID_ALERT_TITLE,     PARAM_ID_ICON,
                       PARAM_ID_ALERT_BOLD,         PARAM_ID_ALERT_ANIMATION, PARAM_ID_ALERT_ANIMATION_SPEED,
                       PARAM_ID_ALERT_TRANSPARENCY, PARAM_ID_ALERT_AUTOCLOSE, PARAM_ID_ALERT_AUTOCLOSE_TIME};
    CString values[std::size(ids)];
    for (size_t i = 0; i < std::size(ids); ++i) {
        const CParamData* param = alertItem.FindParam(ids[i]);
        // Without `missingIsEmpty`, one absent parameter ends the read before `info` is touched.
        if (!param && !missingIsEmpty) return false;
        if (param) values[i] = param->m_strValue;
    }
    CString vigiletId;
    if (global) {
        const CParamData* id = global->FindParam(PARAM_ID_VIGILET_ID);
        if (!id && !missingIsEmpty) return false;
        if (id) vigiletId = id->m_strValue;
    }
    // Filled in a local copy and assigned only at the end, so a false return leaves `info` as it
    // was.
    CAlertInfo read;
    read.m_strText = values[0];
    read.m_strTitle = values[1];
    read.m_nIconIndex = CCommonFunctions::TextToInt(values[2]);
    read.m_bBoldText = CCommonFunctions::IsYes(values[3]);
    read.m_nAnimationType = static_cast<uint32_t>(CTaskBase::AnimationTypeFromText(values[4]));
    read.m_nAnimationSpeed = static_cast<uint32_t>(CCommonFunctions::TextToInt(values[5]));
    // Only the low byte is kept: 300 (0x12C) gives 44.
    read.m_nTransparency = static_cast<uint8_t>(CCommonFunctions::TextToInt(values[6]) & 0xFF);
    read.m_bAutoClose = CCommonFunctions::IsYes(values[7]);
    read.m_nAutoCloseTime = CCommonFunctions::TextToInt(values[8]);
    read.m_strVigiletId = vigiletId;
    info = read;
    return true;
}
