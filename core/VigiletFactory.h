// Making a new vigilet for a web address from a system template: the template is chosen by
// whether page elements were picked, its variables are filled, the vigilet gets a new Id and a
// file name of its own in the vigilets folder, and it can be written and added to the vigilet
// list. The main window's "new vigilet from an address" command and the command-line tool use it.
#pragma once

#include "CString.h"
#include "DateTime.h"
#include "TaskData.h"
#include "TaskListEntry.h"

#include <optional>

// The folders and files of one user that a new vigilet needs. Folders end with "/".
struct CUserFolders {
    CString m_strSystemTemplatesFolder;
    CString m_strDataFolder;
    CString m_strVigiletsFolder;
    CString m_strSnapshotsFolder;
    CString m_strSettingsPath;
    CString m_strVigiletListPath;
    CString m_strAuthorName;  // the setting AuthorName
};

struct CNewVigiletRequest {
    CString m_strUrl;
    // The MonitoringItems document of the picked elements; none for a whole page.
    std::optional<CString> m_Elements;
    // The vigilet's name; empty: the address.
    CString m_strName;
    CString m_strAuthor;
    // A "Repeat period" text; empty: "Once only".
    CString m_strRepeatPeriod;
    CString m_strSystemTemplatesFolder;
    CString m_strVigiletsFolder;
    CString m_strSnapshotsFolder;
};

struct CNewVigilet {
    CTaskDataMap m_Items;  // nested shape, as written
    CString m_strPath;     // the vigilet file, unique in the vigilets folder
    CString m_strId;       // the new Id
    CTaskListEntry m_Entry;
};

class CVigiletFactory {
public:
    static constexpr const char16_t* kPageTemplate = u"Webpagedownload.ql_template";
    static constexpr const char16_t* kElementsTemplate = u"Webpagedownload_pageelements.ql_template";
    static constexpr const char16_t* kDefaultRepeatPeriod = u"Once only";

    // The system template for an address: the page-elements one when elements were picked.
    static CString TemplatePath(const CString& systemTemplatesFolder, bool withElements);
    // The template variables: "%url%", "%results_path%", "%vigilets_path%", "%id%" and, only
    // when elements are given, "%monitoring_elements%". A variable whose value is not known (an
    // empty text) is left out, so that the template keeps it for the user to fill.
    static CTaskVariableMap TemplateVariables(const CString& url, const CString& snapshotsFolder,
                                              const CString& vigiletsFolder, const CString& id,
                                              const std::optional<CString>& elements);
    // An address a vigilet may download: http or https with a host, no blanks or control
    // characters, at most 1024 characters.
    static bool IsAcceptedAddress(const CString& url);

    // Builds the new vigilet in memory from the template: the variables filled, a new Id, its
    // file name unique in the vigilets folder, Created, Modified and Start date & time set to
    // `now` and the repeat period set, so that the vigilet is due from now on. Writes nothing.
    // False with a message in `error` for a refused address, name, repeat period or element
    // list, or a template that cannot be read or is not of this version.
    static bool CreateVigiletFromUrl(const CNewVigiletRequest& request, const SYSTEMTIME& now, CNewVigilet& out,
                                     CString& error);

    // Writes the vigilet file and adds its entry to the vigilet list file (created when
    // missing). The other entries of the list are kept as they are. A list that exists but
    // cannot be read is left alone and nothing is written. When the list cannot be written the
    // new vigilet file is removed again. False with a message in `error`.
    static bool SaveNewVigilet(const CNewVigilet& vigilet, const CString& listPath, CString& error);

    // The user's folders as the installed program finds them, read only: the program key of the
    // registry store, the data folder (the program's default before its first start), the
    // settings file and the folder settings, which fall back to the program's defaults as at
    // start-up. False with a message when the program is not set up for this user or its
    // settings cannot be read.
    static bool FindUserFolders(CUserFolders& folders, CString& error);
};
