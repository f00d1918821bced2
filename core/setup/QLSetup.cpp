// Per-user set-up of an installed My Quorrel: the program key with the install folder, the
// shell keys the program expects, and the per-user data folder with its settings file and the
// list of messages the user can switch off ("messages.xml"), the windows' default layout files,
// and the demonstration data in the documents folder.
// Running it again changes nothing the user already has.
#include "CString.h"
#include "FileSystem.h"
#include "InstalledMessages.h"
#include "Registry.h"
#include "Version.h"

#include <tinyxml.h>

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace reg = mq::registry;

namespace {

const char16_t* const kProgramKey = u"Software\\Tolvane\\My Quorrel";
const char16_t* const kShellFoldersKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Every setting with the value a new user starts with.
const std::map<std::string, std::string>& DefaultSettings() {
    static const std::map<std::string, std::string> settings = {
        {"AddErrorGroup", "yes"},
        {"AnalyzeTaskPeriodSec", "60"},
        {"AuthorName", ""},
        {"CheckUpdates", "no"},
        {"CloseToTray", "no"},
        {"DefaultTaskName", ""},
        {"InstallDemoData", "no"},
        {"InstalledDemoData", "no"},
        {"MinimizeToTray", "no"},
        {"ProxyEnable", "no"},
        {"ProxyLogin", ""},
        {"ProxyPassword", ""},
        {"ResultArchiveDateColumn", "yes"},
        {"ResultArchiveGTIDColumn", "no"},
        {"ResultArchiveGroupingType", "0"},
        {"ResultArchivePath", ""},
        {"ResultArchiveShortTextMax", "300"},
        {"ResultArchiveShorttextColumn", "yes"},
        {"ResultArchiveShowInfoPanel", "yes"},
        {"ResultArchiveShowItemPanel", "yes"},
        {"ResultArchiveShowSecondLine", "yes"},
        {"ResultArchiveSortDirection", "1"},
        {"RibbonCategory", "0"},
        {"RunAsWinStartup", "no"},
        {"ShowBallonTooltip", "yes"},
        {"ShowStartupWizard", "yes"},
        {"TaskThreadMaxCount", "5"},
        {"TempPath", ""},
        {"VigiletsPath", ""},
        {"WindowPlacement", ""},
    };
    return settings;
}

std::string SettingsDocument() {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* root = new TiXmlElement("AppSettings");
    doc.LinkEndChild(root);
    auto* group = new TiXmlElement("AppSettingsItem");
    group->SetAttribute("ver", mq::kVersionText);
    root->LinkEndChild(group);
    for (const auto& [name, value] : DefaultSettings()) {  // ordered by name, byte-wise
        auto* param = new TiXmlElement("Param");
        param->SetAttribute("name", name);
        param->SetAttribute("value", value);
        param->SetAttribute("default", value);
        param->SetAttribute("editable", "yes");
        group->LinkEndChild(param);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

bool Fail(const std::string& what) {
    std::fprintf(stderr, "My Quorrel set-up: %s\n", what.c_str());
    return false;
}

// Creates the file only when nothing of that name exists; never replaces anything.
bool SupplyFile(const std::string& path, const std::string& bytes, unsigned mode) {
    if (mq::fs::Type(path, false) != mq::fs::EntryType::None) return true;
    const std::string temporary = path + ".setup-" + std::to_string(getpid());
    if (!mq::fs::WriteFileChecked(temporary, bytes, mode)) {
        const std::string why = std::strerror(errno);
        mq::fs::RemoveFile(temporary);
        return Fail("cannot write " + path + ": " + why);
    }
    const bool placed = mq::fs::RenameNoReplace(temporary, path);
    const std::string why = std::strerror(errno);
    mq::fs::RemoveFile(temporary);
    // Another process may have supplied the file meanwhile; that one stays.
    return placed || mq::fs::Type(path, false) != mq::fs::EntryType::None || Fail("cannot create " + path + ": " + why);
}

// Copies each default layout file of the installation ("Layouts") that the user does not have
// yet into the data folder; a file the user has is never replaced.
bool SupplyLayouts(const std::string& layoutFolder, const std::string& dataFolder) {
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::IsDirectory(layoutFolder) || !mq::fs::ListDirectory(layoutFolder, entries)) return true;
    for (const mq::fs::DirEntry& entry : entries) {
        if (entry.type != mq::fs::EntryType::File || entry.name.size() < 5 ||
            entry.name.compare(entry.name.size() - 4, 4, ".xml") != 0) {
            continue;
        }
        std::string bytes;
        if (!mq::fs::ReadFile(layoutFolder + "/" + entry.name, bytes, 16u << 20))
            return Fail("cannot read " + entry.name);
        if (!SupplyFile(dataFolder + "/" + entry.name, bytes, 0644)) return false;
    }
    return true;
}

// Puts the installation's demonstration data into the user's documents folder when the user has
// no copy there. The data is optional: a documents folder that cannot be made is told, not fatal.
void SupplyDemoData(const std::string& installed, const std::string& documentsFolder) {
    std::string bytes;
    if (documentsFolder.empty() || !mq::fs::IsRegularFile(installed)) return;
    if (!mq::fs::ReadFile(installed, bytes, 64u << 20)) {
        Fail("cannot read " + installed + ": " + std::strerror(errno));
        return;
    }
    if (!mq::fs::MakeDirectories(documentsFolder)) {
        Fail("cannot create " + documentsFolder + ": " + std::strerror(errno));
        return;
    }
    SupplyFile(documentsFolder + "/Demofiles.zip", bytes, 0644);
}

bool SetUpRegistry(const std::string& installFolder, const std::string& favoritesFolder) {
    if (!reg::CreateKey(reg::Root::CurrentUser, kProgramKey)) return Fail("cannot create the program key");
    const CString installPath(installFolder);
    const std::optional<CString> current = reg::ReadString(reg::Root::CurrentUser, kProgramKey, u"Install Path");
    if ((!current || *current != installPath) &&
        !reg::WriteString(reg::Root::CurrentUser, kProgramKey, u"Install Path", installPath)) {
        return Fail("cannot write the install folder");
    }
    if (!reg::CreateKey(reg::Root::ClassesRoot, u"applications")) return Fail("cannot create the applications key");
    if (!reg::CreateKey(reg::Root::CurrentUser, kShellFoldersKey)) return Fail("cannot create the shell folders key");
    if (!reg::ReadString(reg::Root::CurrentUser, kShellFoldersKey, u"Favorites") &&
        !reg::WriteString(reg::Root::CurrentUser, kShellFoldersKey, u"Favorites", CString(favoritesFolder))) {
        return Fail("cannot write the favourites folder");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\nSets My Quorrel up for the current user.\n", argv[0]);
        return 2;
    }
    const std::string program = mq::fs::ExecutablePath();
    const std::string installFolder = mq::fs::ParentOf(program);
    if (program.empty() || installFolder.empty()) return Fail("cannot find the install folder"), 1;
    const std::string dataHome = mq::fs::DataHome();
    if (dataHome.empty() || dataHome[0] != '/') return Fail("no data folder ($XDG_DATA_HOME or $HOME)"), 1;
    const std::string dataFolder = dataHome + "/My Quorrel";
    const std::string favoritesFolder = dataFolder + "/Favorites";

    if (!mq::fs::MakeDirectories(favoritesFolder))
        return Fail("cannot create " + favoritesFolder + ": " + std::strerror(errno)), 1;
    if (!SupplyFile(dataFolder + "/settings.xml", SettingsDocument(), 0600)) return 1;
    if (!SupplyFile(dataFolder + "/messages.xml", mq::messages::InstalledMessagesDocument(), 0644)) return 1;
    if (!SupplyLayouts(installFolder + "/Layouts", dataFolder)) return 1;
    if (!SetUpRegistry(installFolder + "/", favoritesFolder)) return 1;
    const std::string documents = mq::fs::DocumentsDirectory();
    SupplyDemoData(installFolder + "/Demofiles.zip", documents.empty() ? documents : documents + "/My Quorrel");
    return 0;
}
