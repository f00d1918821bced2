// The folders of the snapshot archive that may hold runs, as the loader and the watcher see them.
#pragma once

#include "ArchiveLayout.h"
#include "FileSystem.h"

#include <string>
#include <vector>

namespace mq::archive {

// The sub-folders of `folder` sorted by name: real folders (no links), no temporary ones.
inline std::vector<std::string> ListRunHolders(const std::string& folder) {
    std::vector<mq::fs::DirEntry> entries;
    std::vector<std::string> names;
    if (!mq::fs::ListDirectory(folder, entries)) return names;
    for (auto& entry : entries)
        if (entry.type == mq::fs::EntryType::Directory && !IsTempFolderName(entry.name))
            names.push_back(std::move(entry.name));
    return names;
}

}  // namespace mq::archive
