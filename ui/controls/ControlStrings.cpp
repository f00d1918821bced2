/*
 * Registers the texts of the controls' own dialogs with the shared string table and reads them
 * back by id.
 */
#include "ControlStrings.h"

#include "ResStrings.h"

namespace mq::ui {

namespace {

const ResStringEntry kStrings[] = {
    {IDS_MULTIEDIT_TITLE, u"Dialog"},
    {IDS_DATETIME_TITLE, u"Select date & time"},
    {IDS_DATETIME_DATE, u"Date:"},
    {IDS_DATETIME_TIME, u"Time:"},
    {IDS_MULTIEDIT_LIMIT, u"The text can have at most %i characters."},
};

const mq::CResStringRegistrar kRegistrar(kStrings);

}  // namespace

CString ControlString(unsigned id) {
    // The function-local registrar registers the table on the first call, even when that call
    // comes during static initialization, before kRegistrar is constructed.
    static const mq::CResStringRegistrar registered(kStrings);
    return LoadResString(id);
}

}  // namespace mq::ui
