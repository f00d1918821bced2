// Utility operations shared by the records, the settings store, the page processor and the
// windows. No data, no virtual functions: classes derive from it, and every operation is
// static so that it can be called from anywhere.
#pragma once

#include "CString.h"
#include "DateTime.h"
#include "Handles.h"
#include "Types.h"

#include <list>
#include <string>
#include <vector>

// Mail handed to CCommonFunctions::SendMapiMail.
struct CMailMessage {
    CString m_strRecipientAddress;
    CString m_strRecipientName;
    CString m_strSubject;
    CString m_strBody;
    // (file path, file name) pairs; owned by the caller.
    const std::list<CStringPair>* m_pAttachments = nullptr;
};

// What GetPidlFromPath returns in place of a shell item list: an absolute path.
struct CShellItemId {
    CString m_strPath;
};

class CCommonFunctions {
public:
    // Texts and conversions. The results hold the visible text only; no terminator is counted.
    // Code page 0 (the system's ANSI code page) and 65001 are UTF-8; 1252 is Windows-1252;
    // other numbers are looked up by iconv as "CP<n>".
    static std::string ToMultiByte(const CString& text, UINT codePage = 0);
    static CString FromMultiByte(std::string_view bytes, UINT codePage = 0);
    static std::string ToUtf8(const CString& text);
    static CString FromUtf8(std::string_view bytes);
    static CString BoolToYesNo(bool value);
    static bool IsYes(const CString& text);
    static int32_t TextToInt(const CString& text);
    static void SplitVersion(const CString& text, int32_t* first, int32_t* second, int32_t* third, int32_t* fourth);
    // Replaces / \ : * ? " < > | and control characters by `replacement` (left out when it is
    // empty); "." and ".." become "-"; the UTF-8 form is cut at 255 bytes on a character boundary.
    static CString MakeValidFileName(const CString& text, const CString& replacement);
    // The same with a byte limit of the caller's (for a name that gets a suffix appended).
    static CString MakeValidFileName(const CString& text, const CString& replacement, size_t maxUtf8Bytes);

    // Colours.
    static CString ColorToHtml(COLORREF color);
    static COLORREF HtmlToColor(const CString& text);
    static bool ParseHex(const CString& text, int32_t& value);
    static COLORREF ParseDecimalColor(const CString& text);

    // Dates and times.
    static CString FormatCurrentTime(const CString& format);
    static SYSTEMTIME ParseDateTime(const CString& text);
    static bool StringToSystemTime(const CString& text, SYSTEMTIME& time);

    // Paths and files (paths use "/").
    static bool FileExists(const CString& path);
    static CString GetFileExtension(const CString& path);
    static CString GetFolderPath(const CString& path);
    static CString GetFileNameFromPath(const CString& path, bool withoutExtension = false);
    static bool CreateDirectoryPath(const CString& path);
    static bool DeletePath(const CString& path, HWND window = 0);
    static bool SaveTextToFile(const CString& path, const std::string& bytes);
    static bool SaveBytesToFile(const CString& path, const void* bytes, size_t length);
    // Enumeration flags: 0x20 folders, 0x40 files, 0x80 hidden entries (names starting with ".").
    static bool FindFiles(const CString& folder, std::list<CString>& files, const CString& extensions, DWORD flags,
                          HWND window = 0, bool recursive = false, bool foldersOnly = false);
    static CString GetFileVersion(const CString& path);
    static CString FormatFilesInfo(const std::list<CString>& paths);

    // Shell, windows and mail.
    static bool IsNavigableUrl(const CString& url);
    static bool NormalizeUrl(const CString& text, CString& url);
    static std::vector<CString> GetCommandLineArgs();
    static bool ShellExecuteFile(const CString& file, const CString& verb = CString(), int showCommand = 1,
                                 const CString& parameters = CString(), HWND window = 0, bool wait = false,
                                 bool invokeIdList = false, const CString& folder = CString());
    static bool LaunchOwnExecutable();
    // These three need the window layer; it provides them.
    static bool ForceForegroundWindow(HWND window);
    static bool BringWindowToFront(HWND window);
    static CString GetClipboardText(HWND window);
    static bool SendMapiMail(const CMailMessage& message);
    static CString GetOSVersionString();
    static bool GetPidlFromPath(const CString& path, CShellItemId& item);
    static CString GetPathFromPidl(const CShellItemId& item);
};
