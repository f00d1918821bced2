// Deleting and copying stored snapshots for the archive commands. Deletion stays inside the
// archive: a result page is only ever its run folder joined with its plain file name, a regular
// file; a run folder is only a real folder exactly two levels below the archive folder
// (archive/vigilet/run), reached without following a link below the archive folder itself, and
// it is emptied without following links or crossing into another file system. Anything else is
// refused and left alone.
#pragma once

#include <string>

namespace mq::archive {

enum class ERemoveResult {
    kRemoved,
    kMissing,  // nothing there to remove
    kRefused,  // not a path this may delete: left alone
    kFailed,   // could not be removed (or only partly)
};

// Deletes the result page `fileName` of the run folder `runFolder` (a folder the store holds).
ERemoveResult RemoveResultFile(const std::string& archiveFolder, const std::string& runFolder,
                               const std::string& fileName);
// Deletes the run folder `runFolder` with everything in it.
ERemoveResult RemoveRunFolder(const std::string& archiveFolder, const std::string& runFolder);

enum class ESaveResult {
    kSaved,
    kInvalidTarget,  // empty, or the source file itself
    kFailed,         // the target exists, or the copy failed (nothing is left behind)
};

// Copies a stored page to `target`, which must not exist yet.
ESaveResult SaveSnapshotCopy(const std::string& source, const std::string& target);

}  // namespace mq::archive
