// The crash reporter's entry points in the program: the process-wide crash filter, installed
// before the application object exists and put back after it is gone, and the hook the filter
// calls once it has written its report. They do nothing until the crash reporter exists.
#pragma once

using CrashReportHook = int (*)();

void InstallCrashReportFilter();
void RestoreCrashReportFilter();
void SetCrashReportHook(CrashReportHook hook);
// The hook: shows the bug-report dialog after a crash; 1.
int ShowCrashDialog();
// "/fulldump": the next crash report holds the whole memory.
void SetFullDump(bool fullDump);
