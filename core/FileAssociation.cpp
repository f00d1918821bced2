/*
 * Registers the program's document types with the desktop in two ways. For each entry of
 * kFileTypes, a CFileAssociation writes class keys under the classes root: extension to progId,
 * progId to description, a default icon and a shell open command. An extension already registered
 * to another progId is replaced first. Then files are written under the user's data home: an SVG
 * icon, a shared-mime-info package and two desktop entries, with the matching update tools run
 * when they are on PATH. Register has to run before RegisterVerb, since RegisterVerb writes
 * nothing unless Register has created the progId's shell key.
 */
#include "FileAssociation.h"

#include "FileSystem.h"
#include "Process.h"
#include "ProgramIcon.h"
#include "Registry.h"

#include <tinyxml.h>

namespace reg = mq::registry;

namespace {

// Every key this file reads, creates or deletes is under this root.
constexpr reg::Root kClasses = reg::Root::ClassesRoot;

// One document type, used both for the registry keys and for the MIME package and desktop entries.
struct ProgramFileType {
    const char16_t* extension;
    const char16_t* progId;
    const char16_t* description;
    const char16_t* arguments;
    const char* mimeType;
    bool opensInEditor;  // started with /open before the file
};

// The program's document types, in the order they are registered.
constexpr ProgramFileType kFileTypes[] = {
    {u".ql_vigilet", u"MyQuorrel.ql_vigilet", u"My Quorrel file", u"/open \"%1\"", "application/x-ql-vigilet", true},
    {u".ql_template", u"MyQuorrel.ql_template", u"My Quorrel template file", u"/open \"%1\"",
     "application/x-ql-template", true},
    {u".ql_info", u"MyQuorrel.ql_info", u"My Quorrel snapshot info file", u"\"%1\"", "application/x-ql-info", false},
    {u".ql_tags", u"MyQuorrel.ql_tags", u"My Quorrel snapshot tags file", u"\"%1\"", "application/x-ql-tags", false},
    {u".ql_changes", u"MyQuorrel.ql_changes", u"My Quorrel snapshot changes file", u"\"%1\"",
     "application/x-ql-changes", false},
};

// Creates (or opens) the key and sets its default value.
bool SetKeyDefault(const CString& key, const CString& value) {
    // Writes the key's default (unnamed) value; false if either the creation or the write fails.
    return reg::CreateKey(kClasses, key) && reg::WriteString(kClasses, key, CString(), value);
}

// Builds one mime-type element per kFileTypes entry, each with its description, the program icon,
// application/xml as parent type and a glob such as "*.ql_vigilet". LinkEndChild hands each new
// element to its parent, so the document frees them all.
std::string MimePackage() {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
    auto* root = new TiXmlElement("mime-info");
    root->SetAttribute("xmlns", "http://www.freedesktop.org/standards/shared-mime-info");
    doc.LinkEndChild(root);
    for (const ProgramFileType& type : kFileTypes) {
        auto* mime = new TiXmlElement("mime-type");
        mime->SetAttribute("type", type.mimeType);
        auto* comment = new TiXmlElement("comment");
        comment->LinkEndChild(new TiXmlText(CString(type.description).ToUtf8()));
        mime->LinkEndChild(comment);
        auto* icon = new TiXmlElement("icon");
        icon->SetAttribute("name", mq::kProgramIconName);
        mime->LinkEndChild(icon);
        auto* subclass = new TiXmlElement("sub-class-of");
        subclass->SetAttribute("type", "application/xml");
        mime->LinkEndChild(subclass);
        auto* glob = new TiXmlElement("glob");
        glob->SetAttribute("pattern", "*" + CString(type.extension).ToUtf8());
        mime->LinkEndChild(glob);
        root->LinkEndChild(mime);
    }
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    return printer.Str();
}

// Lists the MIME types whose opensInEditor matches, each followed by a semicolon; for the editor
// entry that gives "application/x-ql-vigilet;application/x-ql-template;" and an Exec line ending
// in " /open %f". The other entry is NoDisplay, so it is kept out of menus but still offered for
// the three snapshot types.
std::string DesktopEntry(const std::string& executablePath, bool opensInEditor) {
    std::string mimeTypes;
    for (const ProgramFileType& type : kFileTypes) {
        if (type.opensInEditor == opensInEditor) {
            mimeTypes += type.mimeType;
            mimeTypes += ';';
        }
    }
    std::string text = "[Desktop Entry]\nType=Application\nName=My Quorrel\n";
    text += opensInEditor ? "Comment=Watches web pages for changes\n" : "NoDisplay=true\n";
    text += "Exec=" + CFileAssociation::QuoteDesktopExecArgument(executablePath) +
            (opensInEditor ? " /open %f\n" : " %f\n");
    text += "Icon=" + std::string(mq::kProgramIconName) + "\n";
    text += "MimeType=" + mimeTypes + "\n";
    text += "Terminal=false\n";
    if (opensInEditor) text += "Categories=Network;\n";
    return text;
}

void WriteDesktopFiles(const std::string& executablePath) {
    const std::string dataHome = mq::fs::DataHome();
    // Without an absolute data home nothing is written at all.
    if (dataHome.empty() || dataHome[0] != '/') return;
    // The icon first, so that the entries that name it find it in the user's icon theme.
    const std::string icons = dataHome + "/icons/hicolor/scalable/apps";
    if (mq::fs::MakeDirectories(icons)) {
        mq::fs::WriteFileAtomic(icons + "/" + mq::kProgramIconName + ".svg", mq::kProgramIconSvg);
    }
    const std::string mimeFolder = dataHome + "/mime";
    const std::string packages = mimeFolder + "/packages";
    const std::string applications = dataHome + "/applications";
    if (mq::fs::MakeDirectories(packages)) {
        mq::fs::WriteFileAtomic(packages + "/my-quorrel.xml", MimePackage());
        // The database is refreshed only when the tool is found on PATH; it is skipped otherwise,
        // and the write results are not checked.
        if (mq::process::IsOnPath("update-mime-database")) {
            mq::process::Spawn({"update-mime-database", mimeFolder}, true);
        }
    }
    if (mq::fs::MakeDirectories(applications)) {
        mq::fs::WriteFileAtomic(applications + "/my-quorrel.desktop", DesktopEntry(executablePath, true));
        // The editor entry and the hidden snapshot entry go to separate files, each built from
        // kFileTypes by opensInEditor.
        mq::fs::WriteFileAtomic(applications + "/my-quorrel-snapshot.desktop", DesktopEntry(executablePath, false));
        if (mq::process::IsOnPath("update-desktop-database")) {
            mq::process::Spawn({"update-desktop-database", applications}, true);
        }
    }
}

}  // namespace

// A null argument leaves that field as it was, so Set can change one field at a time.
void CFileAssociation::Set(const char16_t* executablePath, const char16_t* description, const char16_t* progId,
                           const char16_t* extension) {
    if (executablePath) m_strExecutablePath = executablePath;
    if (description) m_strDescription = description;
    if (progId) m_strProgId = progId;
    if (extension) m_strExtension = extension;
}

bool CFileAssociation::IsRegistered(bool& sameProgId) const {
    // Set to true up front, so it reads true whenever the extension turns out to be unregistered.
    sameProgId = true;
    if (!reg::KeyExists(kClasses, m_strExtension)) return false;
    const std::optional<CString> value = reg::ReadString(kClasses, m_strExtension, CString());
    if (!value) return false;
    // Registered, but to a different progId or to none; the comparison ignores case.
    if (value->IsEmpty() || value->CompareNoCase(m_strProgId) != 0) sameProgId = false;
    return true;
}

bool CFileAssociation::Unregister() const {
    // The progId key is deleted only after the extension key was deleted.
    if (!reg::DeleteKey(kClasses, m_strExtension)) return false;
    return reg::DeleteKey(kClasses, m_strProgId);
}

bool CFileAssociation::Register(int iconIndex) const {
    if (!SetKeyDefault(m_strExtension, m_strProgId)) return false;
    if (!SetKeyDefault(m_strProgId, m_strDescription)) return false;
    // An iconIndex of -1 skips both the icon and the shell key, which makes later RegisterVerb
    // calls write nothing. With index 0 the icon value reads "\"<executable path>\",0".
    if (iconIndex != -1) {
        if (!SetKeyDefault(m_strProgId + u"\\DefaultIcon",
                           CString::Formatted(u"\"%s\",%i", m_strExecutablePath, iconIndex))) {
            return false;
        }
        if (!reg::CreateKey(kClasses, m_strProgId + u"\\shell")) return false;
    }
    return true;
}

bool CFileAssociation::RegisterVerb(const CString& verb, const CString& arguments, bool makeDefault) const {
    // The executable is quoted and the arguments follow as given, for example "\"<executable
    // path>\" /open \"%1\"".
    const CString command = CString::Formatted(u"\"%s\" %s", m_strExecutablePath, arguments);
    const CString shellKey = m_strProgId + u"\\shell";
    // Returns true with nothing written when Register did not create the shell key.
    if (!reg::KeyExists(kClasses, shellKey)) return true;
    const CString verbKey = shellKey + u"\\" + verb;
    if (!reg::CreateKey(kClasses, verbKey)) return false;
    const CString commandKey = verbKey + u"\\command";
    if (!reg::CreateKey(kClasses, commandKey)) return false;
    if (!reg::WriteString(kClasses, commandKey, CString(), command)) return false;
    // makeDefault makes this verb the shell key's default value.
    if (makeDefault && !reg::WriteString(kClasses, shellKey, CString(), verb)) return false;
    return true;
}

bool CFileAssociation::RegisterOpenVerb(const CString& arguments) const {
    return RegisterVerb(u"open", arguments, true);
}

bool CFileAssociation::RegisterAll(int iconIndex, const CString& arguments) const {
    return Register(iconIndex) && RegisterOpenVerb(arguments);
}

bool CFileAssociation::RegisterApplication() const {
    // Only adds to an applications key that already exists; an empty base name writes nothing and
    // still returns true.
    if (!reg::KeyExists(kClasses, u"applications")) return false;
    const CString fileName = CString(mq::fs::BaseName(m_strExecutablePath.ToUtf8()));
    if (!fileName.IsEmpty() && !reg::CreateKey(kClasses, u"applications\\" + fileName)) return false;
    return true;
}

void CFileAssociation::RegisterProgramFileTypes(const std::string& executablePath) {
    const CString program(executablePath);
    for (const ProgramFileType& type : kFileTypes) {
        CFileAssociation association;
        association.Set(program, type.description, type.progId, type.extension);
        bool sameProgId = true;
        bool registered = association.IsRegistered(sameProgId);
        // Another program's registration of the extension is removed and then replaced by this
        // program's own.
        if (registered && !sameProgId) {
            association.Unregister();
            registered = false;
        }
        // A type already registered to this progId is left alone; the others get icon 0 and their
        // open arguments. The results of Unregister and RegisterAll are not checked, and the
        // desktop files are written in every case.
        if (!registered) {
            association.RegisterAll(0, type.arguments);
            // Only the vigilet type is also added under applications.
            if (CString(type.extension) == u".ql_vigilet") association.RegisterApplication();
        }
    }
    WriteDesktopFiles(executablePath);
}

std::string CFileAssociation::QuoteDesktopExecArgument(const std::string& argument) {
    // Quoting rule: inside double quotes, " ` $ and \ take a backslash; a field code character
    // is doubled. Then the string-value rule escapes every backslash and control character again.
    std::string quoted = "\"";
    // First pass, for the argument /opt/my app/100%$x: the quoted text becomes "/opt/my
    // app/100%%\$x".
    for (char ch : argument) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') quoted += '\\';
        if (ch == '%') quoted += '%';
        quoted += ch;
    }
    quoted += '"';
    std::string value;
    // Second pass: each backslash is doubled and newline, tab and carriage return become escapes.
    // In the example "\$x" becomes "\\$x".
    for (char ch : quoted) {
        switch (ch) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += ch; break;
        }
    }
    return value;
}
