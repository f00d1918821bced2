// What the bug-report dialog does, without a window: which report files exist, the mail body
// that describes the program, and sending: the chosen files are copied into a folder of their own
// in the data folder (the settings without the proxy login and password, the registry key
// exported in-process without them either) and handed to the desktop's mail program. Whatever
// the outcome the originals of the report and the dump are deleted; the copies stay only for a
// mail program that opened, and go with the originals otherwise.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"

#include <functional>
#include <list>

struct CBugReportPaths {
    CString report;        // "My Quorrel.RPT" in the data folder
    CString dump;          // "My Quorrel.RPT.dmp"
    CString attachFolder;  // the copies handed to the mail program
    CString settings;      // "settings.xml"
};

// The dialog's three boxes: 1089 the report and the dump, 1093 the registry key, 1092 the settings.
struct CBugReportChoice {
    bool crashFiles = true;
    bool registry = true;
    bool settings = true;
};

class CExceptionReport : public CCommonFunctions {
public:
    using Mailer = std::function<bool(const CMailMessage&)>;

    // The paths of this installation: the data folder's report, dump and settings.
    static CBugReportPaths PathsIn(const CString& dataFolder);
    static bool ReportFilesExist(const CBugReportPaths& paths);
    // Deletes the report and the dump where they exist, and the copies made for a mail.
    static void DeleteReportFiles(const CBugReportPaths& paths);

    // The five program files: the program and the libraries it and its plug-ins load from the
    // system (libcurl, libtidy, QtCore, wxWidgets), as mapped in this process; a library that is
    // not mapped stays in the list by name and is not described.
    static std::list<CString> ProgramFiles();
    // The shared objects mapped in the process, each once, in map order.
    static std::list<CString> LoadedModules();
    // One line "\"%s\", ver %s, size %i bytes\r\n" per file that exists; a system library's
    // version is the one in its file name.
    static CString DescribeFiles(const std::list<CString>& paths);
    static CString BuildReportBody(const std::list<CString>& programFiles, const std::list<CString>& modules,
                                   const CString& osText);
    // The body of this process.
    static CString BuildReportBody();

    // Sends the report to `recipient` (an address; empty: none) through `mailer`. True when the
    // mail program opened; the copies then stay for it. The originals are deleted either way.
    static bool SendReport(const CString& recipient, const CString& body, const CBugReportPaths& paths,
                           const CBugReportChoice& choice, const Mailer& mailer);
    // The message after SendReport.
    static CString ResultMessage(bool opened);

    // Writes a copy of a settings file without the values of ProxyLogin and ProxyPassword
    // (mode 0600). False, writing nothing, when the file is missing or not XML.
    static bool CopySettingsWithoutProxy(const CString& from, const CString& to);
    // The mail address of a "mailto:" link (the link itself when it has no such prefix).
    static CString MailAddressOf(const CString& link);
};
