// The crash reporter's entry points in the program: the process-wide crash handler, installed in
// main() before the toolkit starts and put back after it is gone.
//
// A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, also the abort of an uncaught exception)
// appends one plain-text report to "My Quorrel.RPT" in the per-user data folder and writes the
// process's module map to "My Quorrel.RPT.dmp" beside it, both mode 0600; then the signal's
// default action ends the process. The handler runs on an alternate signal stack (every thread
// of the program's own gets one), uses only buffers prepared at start and open, write and close,
// and writes no memory of the process: the report holds the time, the version, the exception
// code, the fault address with its module, the registers and the call stack, nothing else.
// No window opens at crash time: the next start offers the report (CExceptionDlg).
#pragma once

#include "CString.h"

#include <cstdint>
#include <string>

using CrashReportHook = int (*)();

void InstallCrashReportFilter();
void RestoreCrashReportFilter();
// Kept for the program's start: the hook is never called from the crash handler, where no window
// may open; the report is offered at the next start instead.
void SetCrashReportHook(CrashReportHook hook);
CrashReportHook GetCrashReportHook();
// Shows the bug-report dialog for the report of an earlier crash; 1.
int ShowCrashDialog();
// "/fulldump": the core-file limit is raised to its hard limit, so the system may keep a core
// file of a crash. The report never includes or attaches one.
void SetFullDump(bool fullDump);
bool IsFullDump();
// The module table again (after the plug-ins are loaded).
void RefreshCrashModuleTable();

// The report and the dump: "My Quorrel.RPT" and "My Quorrel.RPT.dmp" in the data folder (the
// registry's "Data Path", else the default data folder), as set at installation.
CString CrashReportPath();
CString CrashDumpPath();
// Deletes the oldest dump in the report's folder when there are 30 or more.
void PruneCrashDumps();

// Parts of the report, for the handler and its tests. All are async-signal-safe.
// The name of an exception code ("" when unknown).
const char* GetExceptionName(uint32_t code);
// The exception code of a signal with its si_code, fault address and the thread's stack
// bounds (0, 0 when unknown) and stack pointer.
uint32_t CrashExceptionCode(int signal, int code, uintptr_t faultAddress, uintptr_t stackLow, uintptr_t stackHigh,
                            uintptr_t stackPointer);
// The module of an address: its path (into `module`, at most `moduleSize` bytes with the NUL),
// the number of its mapping (from 1) and the offset from the module's load address.
bool GetLogicalAddress(uintptr_t address, char* module, size_t moduleSize, unsigned& section, uintptr_t& offset);
// The version of the program file, "" when it has none.
std::string GetCrashFileVersion(const std::string& path);
// The local date and time of a moment, in the report's form ("Saturday, December 12, 2026
// 22:21:36"), from seconds since the epoch and the zone offset in seconds.
size_t FormatCrashTime(int64_t seconds, long zoneOffset, char* out, size_t outSize);
