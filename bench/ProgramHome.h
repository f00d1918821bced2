// A private home for the benchmarks of the program's windows: HOME and the XDG folders pointed at
// a new temporary folder, the program installed there (with one plug-in, or whole from the build
// folder), its program key written and its settings file; everything removed at exit.
#pragma once

#include "AppGlobal.h"
#include "FileSystem.h"
#include "Registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mq::bench {

// Writes a file, making its folder; ends the program when that fails.
inline void WriteOrExit(const std::string& path, const std::string& text) {
    if (!mq::fs::MakeDirectories(mq::fs::ParentOf(path)) || !mq::fs::WriteFileChecked(path, text, 0755)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

struct CProgramHome {
    std::string root, home, install, data, documents;
};

// A new temporary folder (removed at exit) with HOME and the XDG folders pointed into it.
inline CProgramHome MakePrivateHome(const char* prefix) {
    CProgramHome h;
    h.root = mq::fs::MakeTempDirectory(prefix);
    static std::string removed;
    removed = h.root;
    std::atexit([] { mq::fs::RemoveTree(removed); });
    h.home = h.root + "/home";
    h.install = h.root + "/install/";
    h.data = h.home + "/.local/share/My Quorrel/";
    h.documents = h.home + "/Documents/My Quorrel/";
    setenv("HOME", h.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h.home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h.home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h.home + "/.cache").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    return h;
}

// `library` is copied into "Modules" as `fileName` with module code `code`; `settings` are the
// settings file's Param lines.
inline CProgramHome MakeProgramHome(const char* prefix, const char* library, const std::string& fileName,
                                    const std::string& name, int code, const std::string& settings) {
    CProgramHome h = MakePrivateHome(prefix);
    std::string bytes;
    mq::fs::ReadFile(library, bytes);
    WriteOrExit(h.install + "Modules/" + fileName, bytes);
    WriteOrExit(h.install + "Modules/config.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Config>\n  <Modules>\n    <Module filename=\"" +
                    fileName + "\" name=\"" + name +
                    "\" description=\"d\" ver=\"1.0\" release_date=\"01/01/2024\" code=\"" + std::to_string(code) +
                    "\" />\n  </Modules>\n</Config>\n");
    mq::registry::CreateKey(mq::registry::Root::CurrentUser, kProgramKey);
    mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Install Path", CString(h.install));
    mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Data Path", CString(h.data));
    WriteOrExit(h.data + "settings.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n    <AppSettingsItem "
                "ver=\"1.0.7.100\">\n" +
                    settings + "    </AppSettingsItem>\n</AppSettings>\n");
    return h;
}

// The whole program installed from the build folder `buildDir` as `cmake --install` installs it
// (QLMain, its plug-ins and files), set up for a private home by its own QLSetup, then started
// once by the user before (the data folder recorded). Ends the program when a step fails.
inline CProgramHome InstallProgramHome(const char* prefix, const std::string& buildDir) {
    CProgramHome h = MakePrivateHome(prefix);
    const std::string install = "cmake --install '" + buildDir + "' --prefix '" + h.install + "' >/dev/null";
    if (std::system(install.c_str()) != 0 || std::system(("'" + h.install + "QLSetup'").c_str()) != 0) {
        std::fprintf(stderr, "cannot install the program from %s: build all its targets first\n", buildDir.c_str());
        std::exit(1);
    }
    mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Data Path", CString(h.data));
    return h;
}

// Gives the setting `name` in the home's settings file the value `value`.
inline void SetSettingOrExit(const CProgramHome& h, const std::string& name, const std::string& value) {
    const std::string path = h.data + "settings.xml";
    std::string text;
    mq::fs::ReadFile(path, text);
    const std::string key = "name=\"" + name + "\" value=\"";
    const size_t at = text.find(key);
    const size_t end = at == std::string::npos ? at : text.find('"', at + key.size());
    if (end == std::string::npos) {
        std::fprintf(stderr, "no setting %s in %s\n", name.c_str(), path.c_str());
        std::exit(1);
    }
    text.replace(at + key.size(), end - at - key.size(), value);
    if (!mq::fs::WriteFileChecked(path, text, 0600)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace mq::bench
