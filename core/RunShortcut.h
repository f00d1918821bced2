// The shortcut of an unchanged page: a run whose inputs are all as they were for an earlier run
// gets that run's outcome without its page being processed.
//
// What decides the outcome of a run of the form "download one page, then compare it or look for
// keywords in it" is: the page as downloaded; the vigilet's items with every parameter; how the
// web plug-in processes a page (its version, flags and the settings it reads, which it says
// itself when it offers the page); the program and plug-in files and the system libraries that
// clean, read and compare pages; and, for every result of the page, the stored result the
// analysis compares it with (which record of which snapshot, and that record's tags file, by its
// file identity). A run processed in full whose outcome was
// "no change, nothing kept" keeps all of that in a record; so does a run that kept a snapshot,
// for the run after it, when that run's outcome is certain without processing: the same page
// compared with the tags the snapshot was written from finds no change, and the analysis items
// keep nothing for no change.
//
// One record per vigilet file, in the program's cache folder, written atomically and read
// defensively: a record that is missing, damaged, of another form or for other inputs means the
// page is processed in full. The records are never used for anything but skipping that work.
#pragma once

#include "CString.h"
#include "DownloadedPageSink.h"
#include "PluginBase.h"
#include "TaskData.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CResultArchivePreviewVariants;

// How a run ended, as far as the shortcut needs to know.
struct CRunEnding {
    int m_nStatus = 0;  // LAST_RUN_*
    int m_nValidResults = 0;
    bool m_bAnyFailure = false;      // an item failed or did its work only in part
    bool m_bIrregular = false;       // stopped, terminated, or a failure was recorded
    std::vector<int> m_ChildrenRun;  // ids of the child items that ran, in order
};

class CRunShortcut : public CDownloadedPageSink {
public:
    // One run's dealings with the shortcut; it stops taking offers when destroyed.
    class CTicket {
    public:
        ~CTicket();
        CTicket(const CTicket&) = delete;
        CTicket& operator=(const CTicket&) = delete;

        // The run's page was offered and its outcome is that of the record.
        bool Taken() const { return m_bTaken; }
        // The valid results of the recorded outcome.
        int RecordedValidResults() const { return m_nRecordedValidResults; }

    private:
        friend class CRunShortcut;
        explicit CTicket(CRunShortcut& owner) : m_Owner(owner) {}

        CRunShortcut& m_Owner;
        CTaskDataMap* m_pItems = nullptr;
        int m_nDownloadId = -1;
        std::vector<int> m_AnalysisIds;
        std::string m_strRecordPath;
        std::string m_strInputs;  // the record's key: everything but the page and the stored results
        bool m_bOffered = false;
        std::string m_strPage;
        bool m_bTaken = false;
        int m_nRecordedValidResults = 0;
    };

    // Records go into `cacheFolder`, made when first needed; `store` is the result store the
    // analysis plug-in compares with. The store must outlive every run.
    CRunShortcut(std::string cacheFolder, CResultArchivePreviewVariants* store);
    CRunShortcut(const CRunShortcut&) = delete;
    CRunShortcut& operator=(const CRunShortcut&) = delete;
    virtual ~CRunShortcut() = default;

    // The run's ticket; null when the vigilet is not of the form the shortcut serves (then
    // nothing changes for the run). `items` is the run's own copy, as handed to the plug-ins.
    std::unique_ptr<CTicket> Begin(const CString& vigiletPath, CTaskDataMap& items, const CModuleMap& modules);

    bool OfferDownloadedPage(const CTaskDataMap* items, int itemId, std::string_view processing,
                             std::string_view page) override;

    // After a run that was processed in full, before its items give back their results: keeps
    // the record for the next run when the outcome allows. Never fails the run.
    void End(CTicket& ticket, const CRunEnding& ending);

    // The record file of a vigilet file.
    std::string RecordPath(const CString& vigiletPath) const;

private:
    void Forget(const CTicket& ticket);
    CTicket* Find(const CTaskDataMap* items);

    std::string m_strFolder;
    CResultArchivePreviewVariants* m_pStore;
    std::mutex m_Lock;  // guards m_Tickets
    std::unordered_map<const CTaskDataMap*, CTicket*> m_Tickets;
};
