/*
 * Builds and sends the crash report without a window. PathsIn derives every file location from the
 * data folder. ProgramFiles and LoadedModules read the process's file mappings, DescribeFiles
 * turns them into lines, and BuildReportBody assembles the mail text. SendReport recreates the
 * attachment folder, copies the chosen files into it with mode 0600, hands the message to the
 * mailer, and then deletes the originals, plus the copies when the mailer did not open. All
 * members are static and share only the constant names in the anonymous namespace.
 */
#include "ExceptionReport.h"

#include "AppGlobal.h"
#include "FileSystem.h"
#include "Registry.h"
#include "Text.h"
#include "Xml.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

namespace {

constexpr const char* kReportName = "My Quorrel.RPT";
constexpr const char* kDumpName = "My Quorrel.RPT.dmp";
constexpr const char* kRegistryExportName = "MQ_registry.txt";
constexpr const char* kSettingsName = "settings.xml";
// The largest report file that is copied for the mail.
constexpr uint64_t kMaxCopiedBytes = 64ull << 20;
// One list serves two paths: the settings scrub matches these against the "name" attribute
// ignoring case, and the registry export hides them, so a name added here is covered in both.
const char16_t* const kProtectedSettings[] = {u"ProxyLogin", u"ProxyPassword"};

std::string Utf8(const CString& text) { return text.ToUtf8(); }

// The file-backed mappings of the process, in map order, each path once.
std::list<std::string> MappedFiles() {
    std::list<std::string> files;
    std::set<std::string> seen;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // Only file-backed entries contain a '/', and the path runs from there to the end of the
        // line, so entries such as [heap] or anonymous mappings are skipped.
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        std::string path = line.substr(slash);
        // A library maps several segments, so the set keeps only the first occurrence, which
        // preserves map order.
        if (seen.insert(path).second) files.push_back(std::move(path));
    }
    return files;
}

// The version in a shared object's real file name ("libcurl.so.4.8.0" gives "4.8.0").
CString LibraryVersion(const std::string& path) {
    const std::string real = mq::fs::BaseName(mq::fs::RealPath(path));
    const size_t so = real.find(".so.");
    return so == std::string::npos ? CString(u"???") : CString::FromUtf8(real.substr(so + 4));
}

bool CopyPrivately(const std::string& from, const std::string& to) {
    std::string bytes;
    // Returns false, writing nothing, when the source is not a regular file or the bounded read
    // fails; the copy is owner-only through mode 0600.
    if (!mq::fs::IsRegularFile(from) || !mq::fs::ReadFile(from, bytes, kMaxCopiedBytes)) return false;
    return mq::fs::WriteFileAtomic(to, bytes, 0600);
}

}  // namespace

CBugReportPaths CExceptionReport::PathsIn(const CString& dataFolder) {
    CString folder(dataFolder);
    // The slash is added only when missing, so "/data" and "/data/" give the same paths; an empty
    // folder stays empty, which leaves bare relative names.
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/') folder += u'/';
    CBugReportPaths paths;
    paths.report = folder + CString::FromUtf8(kReportName);
    paths.dump = folder + CString::FromUtf8(kDumpName);
    paths.attachFolder = folder + u"Bug report/";
    paths.settings = folder + CString::FromUtf8(kSettingsName);
    return paths;
}

bool CExceptionReport::ReportFilesExist(const CBugReportPaths& paths) {
    // Either file alone is enough, so a dump without its report still counts.
    return mq::fs::IsRegularFile(Utf8(paths.report)) || mq::fs::IsRegularFile(Utf8(paths.dump));
}

namespace {

void DeleteOriginals(const CBugReportPaths& paths) {
    // An empty path is skipped rather than passed to RemoveFile.
    for (const CString* path : {&paths.report, &paths.dump})
        if (!path->IsEmpty()) mq::fs::RemoveFile(Utf8(*path));
}

}  // namespace

void CExceptionReport::DeleteReportFiles(const CBugReportPaths& paths) {
    DeleteOriginals(paths);
    // Removes the whole attachment folder with every copy in it, unlike DeleteOriginals, which
    // SendReport calls when the copies must stay.
    if (!paths.attachFolder.IsEmpty()) mq::fs::RemoveTree(Utf8(paths.attachFolder));
}

std::list<CString> CExceptionReport::ProgramFiles() {
    // The executable comes first, followed by one entry per kLibraries row in row order, so the
    // list always holds five entries.
    std::list<CString> files{CString::FromUtf8(mq::fs::ExecutablePath())};
    const std::list<std::string> mapped = MappedFiles();
    const struct {
        const char* prefix;
        const char* name;  // listed by name when not mapped
    } kLibraries[] = {{"libcurl", "libcurl.so.4"},
                      {"libtidy", "libtidy.so.5deb1"},
                      {"libQt5Core", "libQt5Core.so.5"},
                      {"libwx_baseu-", "libwx_baseu-3.2.so.0"}};
    for (const auto& library : kLibraries) {
        const auto found = std::find_if(mapped.begin(), mapped.end(), [&](const std::string& path) {
            // This is a starts-with test on the base name, and the first mapping in map order
            // wins; an unmapped library falls back to its bare name, which DescribeFiles lists
            // only if IsRegularFile finds it relative to the working directory.
            return mq::fs::BaseName(path).rfind(library.prefix, 0) == 0;
        });
        files.push_back(CString::FromUtf8(found != mapped.end() ? *found : std::string(library.name)));
    }
    return files;
}

std::list<CString> CExceptionReport::LoadedModules() {
    std::list<CString> modules;
    for (const std::string& path : MappedFiles()) {
        const std::string name = mq::fs::BaseName(path);
        // The size test keeps the ".so" suffix check in range. "libc.so.6" matches through ".so.",
        // "x.so" through the suffix, and "app.bin" matches neither.
        if (name.size() > 3 && (name.find(".so.") != std::string::npos || name.compare(name.size() - 3, 3, ".so") == 0))
            modules.push_back(CString::FromUtf8(path));
    }
    return modules;
}

CString CExceptionReport::DescribeFiles(const std::list<CString>& paths) {
    CString info;
    for (const CString& path : paths) {
        const std::string file = Utf8(path);
        if (!mq::fs::IsRegularFile(file)) continue;
        uint64_t size = 0;
        // A failed size lookup still lists the file, with size 0.
        if (!mq::fs::FileSize(file, size)) size = 0;
        CString version = GetFileVersion(path);
        if (version == u"???") version = LibraryVersion(file);
        info.AppendFormat(u"\"%s\", ver %s, size %i bytes\r\n", path, version, static_cast<long long>(size));
    }
    return info;
}

CString CExceptionReport::BuildReportBody(const std::list<CString>& programFiles, const std::list<CString>& modules,
                                          const CString& osText) {
    // The counts are the list sizes, which include files DescribeFiles skipped, so "Files (5)" can
    // be followed by fewer lines.
    return CString::Formatted(
        u"Name: %s\r\nVer: %s\r\nRelease date: %s\r\n\r\nFiles (%i):\r\n%s\r\nModules (%i):\r\n%s\r\nOS %s",
        CString(u"My Quorrel"), CString(u"1.0"), CString(u"11/11/2010"), static_cast<int>(programFiles.size()),
        DescribeFiles(programFiles), static_cast<int>(modules.size()), DescribeFiles(modules), osText);
}

CString CExceptionReport::BuildReportBody() {
    // Gathers everything from the live process; the overload taking lists can be fed fixed input.
    return BuildReportBody(ProgramFiles(), LoadedModules(), GetOSVersionString());
}

bool CExceptionReport::CopySettingsWithoutProxy(const CString& from, const CString& to) {
    std::string bytes;
    // A missing file, a failed read or text that does not parse returns false before anything is
    // written.
    if (!mq::fs::IsRegularFile(Utf8(from)) || !mq::fs::ReadFile(Utf8(from), bytes, kMaxCopiedBytes)) return false;
    TiXmlDocument document;
    if (!mq::ParseXml(document, bytes)) return false;
    // Every element that names a protected setting loses its value, wherever it stands.
    std::list<TiXmlElement*> pending;
    // Walks the tree breadth-first through a queue; a document without a root element is printed
    // and written unchanged.
    if (TiXmlElement* root = document.RootElement()) pending.push_back(root);
    while (!pending.empty()) {
        TiXmlElement* element = pending.front();
        pending.pop_front();
        const CString name = mq::XmlAttributeText(element, "name");
        for (const char16_t* secret : kProtectedSettings) {
            if (name.CompareNoCase(secret) != 0) continue;
            // Attributes are blanked only where present, so none is added. Removing all child
            // nodes also drops text content and nested elements, and the loop below then queues no
            // children for a cleared element.
            if (element->Attribute("value")) element->SetAttribute("value", "");
            if (element->Attribute("default")) element->SetAttribute("default", "");
            while (TiXmlNode* child = element->FirstChild()) element->RemoveChild(child);
        }
        for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back(child);
    }
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    // A printer failure returns false without writing; otherwise the indented text replaces the
    // target atomically as mode 0600.
    if (!document.Accept(&printer)) return false;
    return mq::fs::WriteFileAtomic(Utf8(to), printer.CStr(), 0600);
}

CString CExceptionReport::MailAddressOf(const CString& link) {
    // The prefix is matched ignoring case, so "MAILTO:a@b" gives "a@b"; any other text, the empty
    // string included, is returned as it is.
    return link.Left(7).CompareNoCase(u"mailto:") == 0 ? link.Mid(7) : link;
}

bool CExceptionReport::SendReport(const CString& recipient, const CString& body, const CBugReportPaths& paths,
                                  const CBugReportChoice& choice, const Mailer& mailer) {
    CMailMessage message;
    message.m_strRecipientAddress = recipient;
    message.m_strRecipientName = CString(u"My Quorrel") + u" Team";
    message.m_strSubject = CString(u"My Quorrel") + u" Bug Report";
    message.m_strBody = body;
    std::list<CStringPair> attachments;

    // The copies go into a folder of their own, made afresh and private.
    const std::string folder = Utf8(paths.attachFolder);
    // With an empty attach folder this step is skipped and attach adds nothing, so the mail goes
    // without attachments; chmod runs only after MakeDirectories reports success.
    if (!folder.empty()) {
        mq::fs::RemoveTree(folder);
        if (mq::fs::MakeDirectories(folder)) chmod(folder.c_str(), 0700);
    }
    // Runs make on the target path and adds the pair of full path and display name only when make
    // succeeds, so a missing source simply drops that attachment.
    const auto attach = [&](const std::string& name, const std::function<bool(const std::string&)>& make) {
        if (folder.empty()) return;
        const std::string target = mq::fs::Join(folder, name);
        if (make(target)) attachments.push_back(CStringPair(CString::FromUtf8(target), CString::FromUtf8(name)));
    };
    if (choice.crashFiles) {
        attach(kReportName, [&](const std::string& to) { return CopyPrivately(Utf8(paths.report), to); });
        attach(kDumpName, [&](const std::string& to) { return CopyPrivately(Utf8(paths.dump), to); });
    }
    if (choice.registry) {
        attach(kRegistryExportName, [](const std::string& to) {
            // Without the program key no file is written and nothing is attached; otherwise the
            // export is given the protected names to hide.
            if (!mq::registry::KeyExists(mq::registry::Root::CurrentUser, kProgramKey)) return false;
            std::vector<CString> hidden;
            for (const char16_t* secret : kProtectedSettings) hidden.emplace_back(secret);
            const CString text = mq::registry::ExportKey(mq::registry::Root::CurrentUser, kProgramKey, hidden);
            return mq::fs::WriteFileAtomic(to, text.ToUtf8(), 0600);
        });
    }
    if (choice.settings)
        attach(kSettingsName,
               [&](const std::string& to) { return CopySettingsWithoutProxy(paths.settings, CString::FromUtf8(to)); });
    // The message points at a local list, which stays valid only while this call runs, and the
    // mailer uses it within the call.
    message.m_pAttachments = &attachments;

    // An empty mailer counts as not opened.
    const bool opened = mailer && mailer(message);
    // The mail program that opened has its copies; without one they are of no use and go too.
    if (opened)
        DeleteOriginals(paths);
    else
        DeleteReportFiles(paths);
    return opened;
}

CString CExceptionReport::ResultMessage(bool opened) {
    // Chooses the user message from SendReport's result.
    return opened ? CString(u"The bug-report has been opened in your mail program. Please send it from there. Thanks!")
                  : CString(u"Error, the message hasn't been sent.");
}
