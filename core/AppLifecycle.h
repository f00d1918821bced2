// QLMain's start-up, its once-a-second scheduling pass and its end, in their one order. The main
// window calls it from its creation, its timers and its destruction; every step that needs a
// window is asked of the host (ILifecycleHost), so the order itself runs and is tested without a
// display. What the host does for a step is its own affair; when the step happens is decided here.
//
// Threads: every operation runs on the GUI thread, except the run reports and repaint requests,
// which workers make with the scheduler's lock held; those only queue and ask the host once to
// wake the GUI thread (PostRunLog, PostRepaints). The list writer's thread tells of failed
// writes the same way (PostListWriteProblem).
#pragma once

#include "CString.h"
#include "Handles.h"
#include "ProblemReport.h"
#include "TaskThreadManager.h"
#include "VigiletListSaver.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CAppGlobal;
class CResultArchivePreviewVariants;

// The program's switches and the document of its command line.
struct CCommandLine {
    bool autorun = false;
    bool fullDump = false;
    bool open = false;   // "/open" with a file after it
    CString fileToOpen;  // the file after the last such "/open"
    // The file the program opens as its document: the "/open" file, else the first argument that
    // is not one of the three switches; empty when there is none.
    CString document;

    // `args` holds the program path first. The switches compare ignoring case; "/open" takes the
    // next argument as its file (which is then examined like any other); "/autorun" ends the scan
    // of switches; anything else that looks like a switch ("/" and a word) is ignored.
    static CCommandLine Parse(const std::vector<CString>& args);
    // Why the document cannot be opened ("" when it is an existing regular file or there is none).
    static CString DocumentProblem(const CString& document);
};

// The ribbon's progress indicator as timer 6 and ShowRibbonProgress move it.
class CRibbonProgress {
public:
    enum class Change { None, Added, Removed };
    static constexpr int kLastPosition = 256;
    static constexpr int kMaxWidth = 150;
    static constexpr int kMinFreeWidth = 20;

    // Show or hide the indicator; `freeWidth` is the status bar's free space. Added: create it
    // Width() wide and start timer 6. Removed (or a hide without one): stop timer 6.
    Change Show(bool show, int freeWidth);
    // One tick of timer 6: true when the indicator is to go now (Show(false) has been done).
    bool Tick();
    bool IsShown() const { return m_nPosition >= 0; }
    int Position() const { return m_nPosition; }
    int Width() const { return m_nWidth; }

private:
    int m_nPosition = -1;
    int m_nWidth = 0;
};

// Repaint requests of workers, coalesced: the paths go into one pending set, and the first
// request after a drain asks `post` (once) to have the GUI thread drain it.
class CRepaintCoalescer : public CRowRepaintSink {
public:
    explicit CRepaintCoalescer(std::function<void()> post) : m_Post(std::move(post)) {}
    void PostRowRepaint(const CString& path) override;
    // GUI thread: the paths asked for since the last drain, each once.
    std::vector<CString> Drain();

private:
    std::function<void()> m_Post;
    std::mutex m_Lock;
    std::set<CString> m_Pending;
    bool m_bPosted = false;
};

// What the lifecycle asks of the main window. Every step has a default that does nothing, so a
// host only provides what it has; hooks of windows still to come stay empty.
class ILifecycleHost {
public:
    virtual ~ILifecycleHost() = default;

    // ---- creation
    virtual void ShowSplash() {}
    virtual void CreateStatusImages() {}
    virtual void ApplyStoredLook() {}
    virtual void CreateRibbonAndStatusBar() {}
    virtual bool CreateCaptionBar() { return true; }
    virtual bool CreateArchivePanes() { return true; }
    virtual void CreateAddressToolbars() {}
    virtual void DockPanes() {}
    virtual void CreateMainViews() {}
    virtual HWND MainWindowHandle() { return 0; }
    virtual void InitArchivePane() {}
    // Reads the archive folder into the store; true when it was read.
    virtual bool LoadArchive(const CString& folder, CResultArchivePreviewVariants& store) { return false; }
    virtual void ShowArchiveInPane() {}
    virtual void WatchArchive(const CString& folder) {}
    // WatchArchive for a folder that LoadArchive reads next, in full, into the store: a run stored
    // in between is both read and reported (and filed once), so the folder is not gone over again.
    virtual void WatchArchiveBeforeReading(const CString& folder) {}
    virtual void SetMainWindowPointer() {}
    virtual void CreateBalloonTip() {}
    // Puts the program's icon into the notification area.
    virtual void AddTrayIcon() {}
    virtual void SetFrameTitle(const CString& title) {}
    virtual void StartStartupTimers() {}
    virtual void HideFrame() {}

    // ---- start-up timer
    virtual void KillStartupTimer() {}
    virtual void SetBalloonDisabled(bool disabled) {}
    virtual void SelectSavedView(int ribbonCategory) {}
    virtual void HideSplash() {}
    virtual void BringForwardOnFirstRun() {}
    virtual void OfferCrashReport() {}
    // Runs the start wizard; true when it ended with Finish.
    virtual bool RunStartWizard() { return false; }
    virtual void ShowWaitCursor(bool show) {}
    virtual void OpenInEditor(const CString& file) {}
    // The list view's reload (it reads the list through LoadVigiletList); false when the host
    // has none, and start-up then reads the list itself.
    virtual bool ReloadVigilets() { return false; }
    // Reads the archive anew into the store and shows it in the tree.
    virtual void RefreshArchive() {}
    virtual void RefreshListView() {}
    virtual void EnableArchiveTree() {}
    virtual void StartUpdateTimer() {}
    virtual void StartUpdateCheck() {}

    // ---- every tick
    virtual void UpdateRunningCount(int count) {}

    // ---- end
    virtual void EndUpdateCheck() {}
    virtual void StopTimers() {}
    virtual void StopWatch() {}
    // Takes the program's icon out of the notification area (before the lock is released).
    virtual void RemoveTrayIcon() {}
    virtual void ReleaseLock() {}
    // A restart's new instance, started once the lock is released (it would be refused before).
    virtual void StartNewInstance() {}
    // Ends the process at once (a given-up run may still be inside a plug-in). The real host
    // flushes and calls _exit; it does not return.
    virtual void ExitWithoutUnloading() {}

    // ---- from workers, with the scheduler's lock held: must only post
    virtual void PostRunLog() {}
    virtual void PostRepaints() {}
    // ---- from the thread that writes the list after runs: must only post. The first of a row
    // of failed writes, with what failed; an empty text when a write succeeds after them.
    virtual void PostListWriteProblem(const CString& text) {}

    // ---- messages for the user: each problem as it is found (standard error in the real
    // program), and the problems together in one box
    virtual void ReportProblem(const CString& text) {}
    // The problems of the start, or of a later read of the list, in one text: shown once the
    // window is on screen.
    virtual void ShowProblems(const CString& text) {}
    // What closing could not save: shown before the program goes on or ends.
    virtual void ShowSaveProblems(const CString& text) {}
};

class CAppLifecycle {
public:
    CAppLifecycle(CAppGlobal& app, ILifecycleHost& host);
    ~CAppLifecycle();
    CAppLifecycle(const CAppLifecycle&) = delete;
    CAppLifecycle& operator=(const CAppLifecycle&) = delete;

    // The window's creation after its own base: switches, bars, panes, views, worker slots, the
    // plug-ins' window, the archive and its watch, message memory, balloon, title, timers. False
    // when the caption bar or the panes could not be made (the window is not created then).
    bool Create();
    // Timer 0: the rest of start-up, in three steps: the saved view, the splash and the start
    // wizard; the vigilet list; the archive tree, then the "/open" file's editor. True while
    // steps remain: the host calls it again from its event loop, which in between serves what
    // else the window's thread is asked for (the web engine's processes starting alongside talk
    // to it).
    bool ContinueStartup();
    // Every step left at once.
    void RunStartup();
    // Timer 5: one scheduling pass by the tick rule, then the running counter. While start-up
    // goes on, the pass runs only while start-up waits in its dialogs (the previous run's crash
    // report, the start wizard), before the list is loaded; between its steps it waits for them.
    void Tick();
    // Timer 8: the update check on the 1st, 15th and 28th, once, when `CheckUpdates` is set.
    void CheckForUpdates();

    // What closing saves: the ribbon category (-1: none active), the list with every vigilet
    // that is not disabled as "None" (the entries in memory keep their states; a run under way
    // is written as the run before it), the settings and the message answers. The list is
    // written only when this run read it from a readable file (or there was none).
    void SaveStateOnClose(int ribbonCategory);
    // The window's destruction: stop the runs (those still at their items do not count), write
    // the list once more when runs ended after it was last written, end the update check, stop
    // the timers, remove the program's own temporary folder, unload, stop the watch, remove the
    // tray icon, release the lock and, when a restart was asked for, start the new instance.
    // When a given-up run may still be in a plug-in nothing is unloaded: the same last four
    // steps, then the process ends.
    void Destroy();
    // The program ends (the window's Exit, before its closing save and Destroy): from now on no
    // pass starts a run, so the stop of Destroy meets only runs that were under way already.
    void StopStartingRuns() { m_bDestroying = true; }

    // Step 9 of start-up (also the wizard's demo data read the list file before it).
    // The list is read into a model of its own and handed over (CTaskBase::SetVigiletList), so
    // runs and queued vigilets keep their entries; a list that cannot be read leaves the live
    // list as it is. Vigilets of another version stay disabled.
    bool LoadVigiletList();
    bool IsListLoaded() const { return m_bListLoaded; }
    // While the returned object lives, runs that end do not write the list file: another copy of
    // the list is worked on and written (the vigilet editor's). What ended meanwhile is written
    // once the last such object is gone.
    [[nodiscard]] std::shared_ptr<void> HoldListWrites();
    // Whether the last read of the list file succeeded.
    bool LastListRead() const { return m_bLastListRead; }

    // The run log: one line per finished run (name, status, count and, for "Error", why;
    // tab-separated; a run that the end of the program cut short says "Stopped", the count the
    // vigilet keeps and that the end stopped it). Workers queue; the GUI thread writes the queue
    // to the log stream (standard output unless a test sets another).
    void WriteRunLog();
    // On the GUI thread after runs have ended: writes the run log and, when one of them ended by
    // itself (not stopped) and the window is not being destroyed, goes on with a scheduling pass
    // that stopped for want of a free slot.
    void RunsFinished();
    void SetRunLogStream(std::FILE* out) { m_pRunLog = out; }
    static std::string RunLine(const CRunOutcome& outcome);

    CRepaintCoalescer& Repaints() { return m_Repaints; }
    // The writer of the list after runs (tests count and await its writes).
    CVigiletListSaver& ListSaver() { return m_ListSaver; }
    int CountRunning() const;
    const CString& PrivateTempFolder() const { return m_strPrivateTemp; }

    // The switches read at creation.
    const CCommandLine& CommandLine() const { return m_CommandLine; }

private:
    struct CListRead;
    static std::unique_ptr<CListRead> ReadList(const CString& listPath, const CString& vigiletsFolder);
    // The first read of the list starts with the window's creation, on a thread of its own, so
    // that it goes on while the plug-ins load and the archive is read. None when the start wizard
    // will run: it may move the folders or add vigilets.
    void StartEarlyListRead();
    // That read, once, when it was of this file and folder; else none.
    std::unique_ptr<CListRead> TakeEarlyListRead(const CString& listPath, const CString& vigiletsFolder);
    void CreateWorkers();
    // The saver's write (on its thread): why it failed goes to m_strListWriteFailure.
    bool WriteListAfterRuns();
    // A problem for the user: on standard error at once, with its names one a line, and in the
    // box of the problems found so far.
    void Report(const CString& text, const std::vector<CString>& names = {});
    // The box of the problems found so far, when there are any: those of the start, or of a
    // later read of the list.
    void TellProblems(bool startingUp);
    void LinkPlugins();
    void MakePrivateTempFolder();
    // Whether start-up shows the start wizard: asked for in the settings, and not an autorun.
    bool WizardDue() const;
    void FinishWizard();

    CAppGlobal& m_App;
    ILifecycleHost& m_Host;
    CCommandLine m_CommandLine;
    CSchedulerTicker m_Ticker;
    CRepaintCoalescer m_Repaints;
    CString m_strSavedListPath;         // the list file the saver writes, set before its thread starts
    std::string m_strListWriteFailure;  // why the saver's last write failed; its thread only
    CVigiletListSaver m_ListSaver;      // writes the list file after runs have ended
    CProblemReport m_Problems;          // found and not yet shown in a box
    bool m_bListLoaded = false;
    bool m_bLastListRead = false;
    bool m_bInStartupDialog = false;  // start-up waits in the crash report or the start wizard
    bool m_bWizardFinished = false;   // at this start
    int m_nStartupStep = 0;
    bool m_bUpdateCheckStarted = false;
    bool m_bWorkersCreated = false;
    CString m_strPrivateTemp;
    std::future<std::unique_ptr<CListRead>> m_EarlyListRead;

    std::mutex m_LogLock;
    std::vector<std::string> m_RunLines;
    std::vector<std::string> m_RunFailures;  // lines for standard error
    bool m_bLogPosted = false;
    bool m_bRunCompleted = false;  // a run ended without a stop since the log was last written
    bool m_bDestroying = false;    // the program ends: nothing more is started
    std::FILE* m_pRunLog = stdout;
};

// The example data of the start wizard: "Demofiles.zip" unpacked into the documents folder, its
// vigilets added to the vigilet list. Entries with an absolute name, a ".." part or a link are
// refused; a target that exists stays as it is (and counts as present); a larger or damaged
// archive installs nothing.
class CDemoInstaller {
public:
    static constexpr int kMaxEntries = 1000;
    static constexpr uint64_t kMaxInflated = 64ull << 20;

    struct Result {
        bool opened = false;               // the archive was read whole and within the limits
        int extracted = 0;                 // files written
        int present = 0;                   // files that were there already
        std::vector<CString> vigilets;     // vigilet files extracted or present, in archive order
        std::vector<std::string> refused;  // entry names refused
    };

    // Unpacks `zipPath` into `documentsFolder` (ending with "/").
    static Result Unpack(const CString& zipPath, const CString& documentsFolder);
    // A file name that makes a vigilet: extension ".ql_vigilet", ignoring ASCII case.
    static bool IsVigiletName(const CString& path);
    // The whole example-data step: the list read, the archive unpacked, its vigilets listed, the
    // list written and `InstalledDemoData` set when anything was installed or present.
    static Result Install(CAppGlobal& app);
};
