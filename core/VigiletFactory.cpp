/*
 * Creates a new vigilet from an address request and saves it together with an entry in the vigilet
 * list. CreateVigiletFromUrl checks the address, name, repeat period, optional page elements and
 * vigilets folder. It then loads a system template with variables substituted, fills the Global
 * parameters item, and returns items, path, id and list entry in `out` without writing any file.
 * SaveNewVigilet writes that vigilet file, then appends a Task element to the list document and
 * removes the vigilet file again when the list can't be written. FindUserFolders supplies the
 * template, data, vigilets and snapshot folders and the settings and list paths that both steps
 * use, from the registry and the settings file.
 */
#include "VigiletFactory.h"

#include "FileSystem.h"
#include "Guid.h"
#include "Registry.h"
#include "TaskBase.h"
#include "Version.h"
#include "VigiletIo.h"
#include "XMLAppSettings.h"

#include <cerrno>
#include <cstring>

namespace reg = mq::registry;
using mq::vigilet_io::WithSlash;

namespace {

constexpr const char16_t* kProgramKeyPath = u"Software\\Tolvane\\My Quorrel";
constexpr const char16_t* kProgramFolderName = u"My Quorrel";
constexpr int kMaxAddressLength = 1024;  // the size of the address parameter
constexpr int kMaxNameLength = 255;      // the size of the Name parameter
// Upper bound of 256 MiB on the list file that is read before parsing.
constexpr uint64_t kMaxListFileBytes = 256ull << 20;

// The system's text for errno; a failure that set no error number says so.
CString SystemErrorText() { return errno ? CString::FromUtf8(std::strerror(errno)) : CString(u"unknown error"); }

// Only a path that starts with '/' and exists as a directory counts; an empty or relative path is
// refused before the file system is asked.
bool IsAbsoluteFolder(const CString& folder) {
    return !folder.IsEmpty() && folder[0] == u'/' && mq::fs::IsDirectory(folder.ToUtf8());
}

bool StartsWithNoCase(const CString& text, const char16_t* prefix) {
    const CString head(prefix);
    return text.GetLength() >= head.GetLength() && text.Left(head.GetLength()).CompareNoCase(head) == 0;
}

void SetParamValue(CTaskData& item, int id, const CString& value) {
    // A parameter the item lacks is skipped without error, so callers must check beforehand for
    // any parameter that has to be set.
    if (CParamData* param = item.FindParam(id)) param->SetValue(value);
}

}  // namespace

// The elements template is chosen when page elements are given, otherwise the page template.
CString CVigiletFactory::TemplatePath(const CString& systemTemplatesFolder, bool withElements) {
    return WithSlash(systemTemplatesFolder) + (withElements ? kElementsTemplate : kPageTemplate);
}

CTaskVariableMap CVigiletFactory::TemplateVariables(const CString& url, const CString& snapshotsFolder,
                                                    const CString& vigiletsFolder, const CString& id,
                                                    const std::optional<CString>& elements) {
    // An empty text adds no entry; elements add one whenever they are present, even when they are
    // empty.
    CTaskVariableMap variables;
    if (!url.IsEmpty()) variables[kUrlVariable] = url;
    if (!snapshotsFolder.IsEmpty()) variables[kResultsPathVariable] = WithSlash(snapshotsFolder);
    if (!vigiletsFolder.IsEmpty()) variables[kVigiletsPathVariable] = WithSlash(vigiletsFolder);
    if (!id.IsEmpty()) variables[kIdVariable] = id;
    if (elements) variables[kMonitoringElementsVariable] = *elements;
    return variables;
}

bool CVigiletFactory::IsAcceptedAddress(const CString& url) {
    // The length is counted in UTF-16 units, against the 1024 limit.
    if (url.IsEmpty() || url.GetLength() > kMaxAddressLength) return false;
    for (int i = 0; i < url.GetLength(); ++i) {
        const char16_t c = url[i];
        if (c <= u' ' || c == 0x7F) return false;
    }
    int hostStart = 0;
    if (StartsWithNoCase(url, u"http://"))
        hostStart = 7;
    else if (StartsWithNoCase(url, u"https://"))
        hostStart = 8;
    else
        return false;
    // A host must follow the scheme.
    return hostStart < url.GetLength() && url[hostStart] != u'/' && url[hostStart] != u'?' && url[hostStart] != u'#';
}

bool CVigiletFactory::CreateVigiletFromUrl(const CNewVigiletRequest& request, const SYSTEMTIME& now, CNewVigilet& out,
                                           CString& error) {
    CTaskBase::RegisterOptionTexts();
    if (!IsAcceptedAddress(request.m_strUrl)) {
        error = u"The address must be an http:// or https:// address of at most 1024 characters without blanks.";
        return false;
    }
    CString name = request.m_strName;
    name.Trim();
    // A name of blanks falls back to the address, which may hold up to 1024 characters and then
    // fails the 255-character limit below.
    if (name.IsEmpty()) name = request.m_strUrl;
    if (name.GetLength() > kMaxNameLength) {
        error = u"The name is longer than 255 characters.";
        return false;
    }
    const CString repeat =
        request.m_strRepeatPeriod.IsEmpty() ? CString(kDefaultRepeatPeriod) : request.m_strRepeatPeriod;
    // An unknown repeat text maps to SCHEDULE_NONE and stops creation.
    const int scheduleType = CTaskBase::ScheduleTypeFromText(repeat);
    if (scheduleType == SCHEDULE_NONE) {
        error = u"Unknown repeat period \"" + repeat + u"\".";
        return false;
    }
    if (request.m_Elements) {
        CMonitoringItemList elements;
        int32_t counter = 0;
        // The elements are parsed only to check them; the parsed list is dropped and the raw text
        // goes into the template variables.
        if (!CTaskBase::ReadMonitoringItems(*request.m_Elements, CString(), &elements, counter) || elements.empty()) {
            error = u"The page elements are not a MonitoringItems document with at least one element.";
            return false;
        }
    }
    if (!IsAbsoluteFolder(request.m_strVigiletsFolder)) {
        error = u"The vigilets folder does not exist: " + request.m_strVigiletsFolder;
        return false;
    }

    const CString id = mq::NewGuidString();
    // The file name is made from the name inside the vigilets folder; an empty result means no
    // free name was found.
    const CString path = CTaskBase::MakeUniqueVigiletFileName(name, WithSlash(request.m_strVigiletsFolder));
    if (path.IsEmpty()) {
        error = u"No free file name for the vigilet in " + request.m_strVigiletsFolder;
        return false;
    }
    CTaskVariableMap variables = TemplateVariables(request.m_strUrl, request.m_strSnapshotsFolder,
                                                   request.m_strVigiletsFolder, id, request.m_Elements);
    // The template's file name parameter takes the new vigilet's own path.
    variables[kVigiletFilenameVariable] = path;

    const CString templatePath = TemplatePath(request.m_strSystemTemplatesFolder, request.m_Elements.has_value());
    CTaskDataMap items;
    bool versionDiffers = true;
    // versionDiffers starts true, so only a load that reports a matching version passes; a
    // template of another version is refused like an unreadable one.
    if (!CTaskBase::LoadVigiletFile(templatePath, items, &variables, &versionDiffers) || versionDiffers) {
        error = u"Can't read the system template " + templatePath + u" of version " + mq::kVersionText16 + u".";
        return false;
    }
    CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items);
    // The Id and file name parameters are required because SetParamValue would skip missing ones
    // without error.
    if (!global || !global->FindParam(PARAM_ID_VIGILET_ID) || !global->FindParam(PARAM_ID_VIGILET_FILENAME)) {
        error = u"The system template " + templatePath + u" has no Global parameters item with an Id.";
        return false;
    }

    // Created and Modified get the same stamp with seconds; the start date is cut to minutes, such
    // as 03/05/2024 14:07.
    const CString stamp = COleDateTime(now).Format(u"%m/%d/%Y %H:%M:%S");
    const CString start =
        CString::Formatted(u"%.2i/%.2i/%.4i %.2i:%.2i", static_cast<int>(now.wMonth), static_cast<int>(now.wDay),
                           static_cast<int>(now.wYear), static_cast<int>(now.wHour), static_cast<int>(now.wMinute));
    SetParamValue(*global, PARAM_ID_NAME, name);
    SetParamValue(*global, PARAM_ID_AUTHOR, request.m_strAuthor);
    SetParamValue(*global, PARAM_ID_VIGILET_FILENAME, path);
    SetParamValue(*global, PARAM_ID_VIGILET_ID, id);
    SetParamValue(*global, PARAM_ID_CREATED, stamp);
    SetParamValue(*global, PARAM_ID_MODIFIED, stamp);
    SetParamValue(*global, PARAM_ID_START_DATE, start);
    SetParamValue(*global, PARAM_ID_REPEAT_PERIOD, CTaskBase::ScheduleTypeToText(scheduleType));

    out.m_Items = items;
    out.m_strPath = path;
    out.m_strId = id;
    // The entry is reset before it is filled, so no field left from an earlier use of `out`
    // remains.
    out.m_Entry = CTaskListEntry();
    out.m_Entry.m_strPath = path;
    out.m_Entry.m_Items = items;
    out.m_Entry.FillFromGlobalParameters(*global);
    return true;
}

bool CVigiletFactory::SaveNewVigilet(const CNewVigilet& vigilet, const CString& listPath, CString& error) {
    const std::string list = listPath.ToUtf8();
    TiXmlDocument document;
    // An existing list must load and have TaskList as its root; otherwise nothing is written and
    // the list is left as it is.
    if (mq::fs::Exists(list)) {
        if (!mq::vigilet_io::LoadXmlFile(listPath, kMaxListFileBytes, document) ||
            document.RootElement()->ValueStr() != "TaskList") {
            error = u"The vigilet list " + listPath + u" is not a vigilet list; it was left as it is.";
            return false;
        }
    } else {
        // A missing list starts as a new document with a declaration and an empty TaskList root.
        document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
        document.LinkEndChild(new TiXmlElement("TaskList"));
    }

    // An existing file at the vigilet's path is not overwritten.
    if (CCommonFunctions::FileExists(vigilet.m_strPath)) {
        error = u"Can't write the vigilet file " + vigilet.m_strPath + u": it exists already.";
        return false;
    }
    // Clearing errno first means SystemErrorText reports only an error set by this write, or
    // "unknown error".
    errno = 0;
    if (!CTaskBase::SaveVigiletFile(vigilet.m_strPath, vigilet.m_Items)) {
        error = u"Can't write the vigilet file " + vigilet.m_strPath + u": " + SystemErrorText();
        return false;
    }

    const CTaskListEntry& entry = vigilet.m_Entry;
    // LinkEndChild hands ownership of the new element to the document.
    auto* task = new TiXmlElement("Task");
    task->SetAttribute("path", vigilet.m_strPath.ToUtf8());
    task->SetAttribute("status", CTaskBase::StateToText(VIGILET_STATE_NONE).ToUtf8());
    // Status none, an empty last run and zero results mark a vigilet that has not run yet; nextrun
    // comes from the entry.
    task->SetAttribute("nextrun", entry.m_strNextRun.ToUtf8());
    task->SetAttribute("lastrun", "");
    task->SetAttribute("lastrun_status", CTaskBase::LastRunStatusToText(LAST_RUN_NONE).ToUtf8());
    task->SetAttribute("result_count", 0);
    document.RootElement()->LinkEndChild(task);

    errno = 0;
    // The list is written only after the vigilet file, and a failed write deletes that file, so
    // this call leaves no vigilet file without a list entry.
    if (!mq::fs::WriteFileAtomic(list, mq::vigilet_io::PrintXml(document))) {
        error = u"Can't write the vigilet list " + listPath + u": " + SystemErrorText();
        mq::fs::RemoveFile(vigilet.m_strPath.ToUtf8());
        return false;
    }
    return true;
}

bool CVigiletFactory::FindUserFolders(CUserFolders& folders, CString& error) {
    if (!reg::KeyExists(reg::Root::CurrentUser, kProgramKeyPath)) {
        error = u"My Quorrel is not set up for this user: run QLSetup first.";
        return false;
    }
    const std::optional<CString> install = reg::ReadString(reg::Root::CurrentUser, kProgramKeyPath, u"Install Path");
    CString installFolder = install ? *install : CString();
    // Without an install path value, the folder that holds the running executable is used.
    if (installFolder.IsEmpty()) installFolder = CString(mq::fs::ParentOf(mq::fs::ExecutablePath()));
    installFolder = WithSlash(installFolder);

    // Before the program's first start the data folder is the one that start will choose.
    const std::optional<CString> data = reg::ReadString(reg::Root::CurrentUser, kProgramKeyPath, u"Data Path");
    CString dataFolder = data ? *data : CString();
    // Without a data path value, the default folder under the data home is used.
    if (dataFolder.IsEmpty()) dataFolder = CString(mq::fs::DataHome()) + u"/" + kProgramFolderName;
    dataFolder = WithSlash(dataFolder);
    const CString documents = WithSlash(CString(mq::fs::DocumentsDirectory())) + kProgramFolderName + u"/";
    // All three folders must be absolute after their fallbacks are applied.
    if (installFolder[0] != u'/' || dataFolder[0] != u'/' || documents[0] != u'/') {
        error = u"Can't find the folders of My Quorrel: run QLSetup again.";
        return false;
    }

    folders.m_strSystemTemplatesFolder = installFolder + u"System Templates/";
    folders.m_strDataFolder = dataFolder;
    folders.m_strSettingsPath = dataFolder + u"settings.xml";
    folders.m_strVigiletListPath = dataFolder + u"vigilet_list.xml";

    CXMLAppSettings settings;
    // The settings file must load against the current version text.
    if (!settings.LoadSettings(folders.m_strSettingsPath, mq::kVersionText16)) {
        error = u"Can't read the settings " + folders.m_strSettingsPath + u": run QLSetup again.";
        return false;
    }
    // As at the program's start: a folder setting that names no folder gives the default.
    const auto folderSetting = [&settings](const char16_t* name, const CString& fallback) {
        // A setting that is empty, relative or not an existing folder gives the default under the
        // documents folder; that default is not checked for existence.
        const CString value = WithSlash(settings.GetValue(name));
        return IsAbsoluteFolder(value) ? value : fallback;
    };
    folders.m_strVigiletsFolder = folderSetting(u"VigiletsPath", documents + u"Vigilets/");
    folders.m_strSnapshotsFolder = folderSetting(u"ResultArchivePath", documents + u"Web page snapshots/");
    // The author name is taken as stored, which may be empty.
    folders.m_strAuthorName = settings.GetValue(u"AuthorName");
    return true;
}
