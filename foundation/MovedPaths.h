// Paths written on Windows by earlier copies of the program: a vigilet list or a snapshot
// description brought over names its files as "C:\Users\...\News.ql_vigilet". Such a path is
// found again by its last components inside the folder that holds it here.
#pragma once

#include "CString.h"

namespace mq {

// A path as the program wrote it on Windows: a drive letter and ":", or one holding a backslash.
bool IsWindowsFormPath(const CString& path);

// The text after the last "\" or "/".
CString LastPathComponent(const CString& path);

// The file or folder that a Windows-form path of a snapshot names, looked for under the archive
// folder by its last components: the vigilet folder, the run folder and, when the path names a
// file, the file. Every component is one clean name (not "." or "..") and the result stays
// inside the archive folder, links resolved. Empty when `stored` is not in Windows form or
// nothing is found.
CString FindMovedSnapshotPath(const CString& stored, const CString& archiveFolder);

}  // namespace mq
