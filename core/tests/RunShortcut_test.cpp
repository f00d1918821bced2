// The shortcut of unchanged pages inside a vigilet run of the host, with scripted plug-ins: which
// runs take a record, that a taken run ends as the run processed in full did, and that records,
// pages and vigilets that differ, damaged records and runs that did not end well are never taken.
#include "RunShortcut.h"
#include "FileSystem.h"
#include "ResultStore.h"
#include "RunTestKit.h"
#include "TaskRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr int kWeb = MODULE_CODE_WEB_PAGES;
constexpr int kAnalysis = MODULE_CODE_ANALYSIS;

// Runs one vigilet through CTaskBase::RunVigilet with two scripted plug-ins and a CRunShortcut
// whose records live in a "runs" folder under a temporary folder. Each test can then see whether
// the web item was processed or its outcome was taken from a record.
class RunShortcutTest : public ::testing::Test {
public:
    void SetUp() override {
        m_strFolder = mq::fs::MakeTempDirectory("mq-shortcut");
        ASSERT_FALSE(m_strFolder.empty());
        m_pShortcut = std::make_unique<CRunShortcut>(mq::fs::Join(m_strFolder, "runs"), &m_Store);
        // The web item offers its page and, unless the host takes it, "processes" it into two results.
        m_Web.On(2, [this](CTaskData& item, const std::atomic<bool>*, bool*) {
            // When the shortcut takes the offered page, the script returns at once, so
            // m_nProcessed does not move and no results are made; that count is how a run shows it
            // was taken.
            if (m_bOffer && m_pShortcut->OfferDownloadedPage(m_pItems, 2, "processing", m_strPage)) return true;
            ++m_nProcessed;
            item.m_pResults = new CTaskRunResultList;
            for (const char16_t* name : {u"Page.html", u"Page - Price.html"}) {
                auto* result = new CTaskRunResultData;
                result->SetTextResult(COleVariant(CString(u"text")), true, name, u"page", u"", nullptr, u"", true,
                                      false);
                item.m_pResults->push_back(result);
            }
            // The extra error result makes the run end as LAST_RUN_WARNING, and returning false
            // gives LAST_RUN_ERROR, as RunsThatDidNotEndWellLeaveNoRecord expects.
            if (m_bPartial) {
                auto* error = new CTaskRunResultData;
                error->SetError(1, u"An element could not be processed.");
                item.m_pResults->push_back(error);
            }
            return m_bWebSucceeds;
        });
        // The analysis takes the page's results as its sources, as the analysis plug-in does.
        m_Analysis.On(3, [this](CTaskData&, const std::atomic<bool>*, bool*) {
            // Sets m_strGtid of every result of item 2 to {G}; m_pItems is only valid while Run is
            // executing the vigilet.
            if (CTaskData* web = m_pItems->Find(2); web && web->m_pResults)
                for (CTaskRunResultData* result : *web->m_pResults) result->m_strGtid = u"{G}";
            return true;
        });
    }
    void TearDown() override { mq::fs::RemoveTree(m_strFolder); }

    // A context analysis group (item 3) with one snapshot child (item 4) and the minimum-changes
    // limit switched on, set to "1"; the "a parameter edited" case changes this value to "2".
    CTaskData ContextGroup() {
        CTaskData group = Item(3, TASK_TYPE_CONTEXT_ANALYSIS_GROUP, {Item(4, TASK_TYPE_SAVE_SNAPSHOT)});
        group.AddParam(Param(PARAM_ID_USE_MIN_CHANGES_LIMIT, u"Yes"), 2);
        group.AddParam(Param(PARAM_ID_MIN_CHANGES_LIMIT, u"1"), 3);
        return group;
    }
    std::vector<CTaskData> Items() {
        // Global parameters, one page download and the group: the form whose runs take a record,
        // which VigiletsOfAnotherFormAreNotServed varies.
        return {GlobalItem(1, u"Stop vigilet execution"), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), ContextGroup()};
    }

    struct Outcome {
        int status;
        int count;
        bool processed;
    };
    // One run of the vigilet with these items; the entry keeps its result count across runs.
    Outcome Run(const std::vector<CTaskData>& items) {
        CTaskListEntry entry = Vigilet(u"/v/page.ql_vigilet", items);
        std::mutex lock;
        CRecordingSink sink;
        // The run is built while the lock is held and executed after it is released.
        std::unique_lock<std::mutex> guard(lock);
        CModuleMap modules = Modules({&m_Web, &m_Analysis});
        CTaskRun run(entry, modules, lock, &sink);
        guard.unlock();
        run.SetShortcut(m_pShortcut.get());
        // Points the scripts at this run's items for the length of the run; it is reset to null
        // afterwards.
        m_pItems = &run.GetItems();
        // The count before the run; processed comes out true only when the web script went past
        // the offer.
        const int processed = m_nProcessed;
        CTaskBase::RunVigilet(run);
        m_pItems = nullptr;
        return {entry.GetLastRunStatus(), entry.GetResultCount(), m_nProcessed != processed};
    }
    // The record the shortcut keeps for this vigilet path.
    std::string RecordPath() const { return m_pShortcut->RecordPath(u"/v/page.ql_vigilet"); }

    std::string m_strFolder;
    CResultArchivePreviewVariants m_Store;
    std::unique_ptr<CRunShortcut> m_pShortcut;
    CEventLog m_Log;
    CScriptedPlugin m_Web{kWeb, "web", &m_Log};
    CScriptedPlugin m_Analysis{kAnalysis, "analysis", &m_Log};
    CTaskDataMap* m_pItems = nullptr;
    std::string m_strPage = "<html><body><p>The page.</p></body></html>";
    // The switches the web script reads: whether it offers the page, whether it reports success,
    // and whether it adds an error result.
    bool m_bOffer = true;
    bool m_bWebSucceeds = true;
    bool m_bPartial = false;
    int m_nProcessed = 0;
};

TEST_F(RunShortcutTest, AnUnchangedPageTakesTheOutcomeOfTheRunProcessedInFull) {
    // The first run has no record, so it is processed and, ending as LAST_RUN_SUCCESS, leaves one
    // behind.
    const Outcome full = Run(Items());
    EXPECT_TRUE(full.processed);
    EXPECT_EQ(full.status, LAST_RUN_SUCCESS);
    EXPECT_EQ(full.count, 2);
    EXPECT_TRUE(mq::fs::IsRegularFile(RecordPath()));

    // The same page again: the shortcut serves it, and the run ends with the same status and
    // result count.
    const Outcome taken = Run(Items());
    EXPECT_FALSE(taken.processed);
    EXPECT_EQ(taken.status, full.status);
    EXPECT_EQ(taken.count, full.count);

    // The same run with the offer withheld ends the same way.
    m_bOffer = false;
    const Outcome again = Run(Items());
    EXPECT_TRUE(again.processed);
    EXPECT_EQ(again.status, taken.status);
    EXPECT_EQ(again.count, taken.count);
}

TEST_F(RunShortcutTest, WhatDiffersFromTheRecordIsProcessedInFull) {
    const struct Case {
        const char* what;
        std::function<void(RunShortcutTest&, std::vector<CTaskData>&)> change;
    } cases[] = {
        {"another page", [](RunShortcutTest& t, std::vector<CTaskData>&) { t.m_strPage += " "; }},
        {"a parameter edited",
         [](RunShortcutTest&, std::vector<CTaskData>& items) { items[2].GetParam(3)->m_strValue = u"2"; }},
        {"an item added",
         [](RunShortcutTest&, std::vector<CTaskData>& items) { items.push_back(Item(9, TASK_TYPE_ERROR_GROUP)); }},
        {"the record truncated",
         [](RunShortcutTest& t, std::vector<CTaskData>&) {
             std::string bytes;
             ASSERT_TRUE(mq::fs::ReadFile(t.RecordPath(), bytes));
             // Drops the last two bytes of the record.
             ASSERT_TRUE(mq::fs::WriteFileAtomic(t.RecordPath(), bytes.substr(0, bytes.size() - 2)));
         }},
        {"a byte of the record changed",
         [](RunShortcutTest& t, std::vector<CTaskData>&) {
             std::string bytes;
             ASSERT_TRUE(mq::fs::ReadFile(t.RecordPath(), bytes));
             // Flips one bit of the middle byte.
             bytes[bytes.size() / 2] ^= 0x20;
             ASSERT_TRUE(mq::fs::WriteFileAtomic(t.RecordPath(), bytes));
         }},
        {"a record of another form",
         [](RunShortcutTest& t, std::vector<CTaskData>&) {
             std::string bytes;
             ASSERT_TRUE(mq::fs::ReadFile(t.RecordPath(), bytes));
             // Changes the first '1' character in the record to '2'.
             bytes[bytes.find('1')] = '2';
             ASSERT_TRUE(mq::fs::WriteFileAtomic(t.RecordPath(), bytes));
         }},
        {"an empty record",
         [](RunShortcutTest& t, std::vector<CTaskData>&) { ASSERT_TRUE(mq::fs::WriteFileAtomic(t.RecordPath(), "")); }},
        {"a folder in the record's place",
         [](RunShortcutTest& t, std::vector<CTaskData>&) {
             ASSERT_TRUE(mq::fs::RemoveFile(t.RecordPath()));
             ASSERT_TRUE(mq::fs::MakeDirectory(t.RecordPath()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no record and the original page, because "another page" changes
        // m_strPage; the first run then writes a fresh record for the change to act on.
        mq::fs::RemoveTree(mq::fs::Join(m_strFolder, "runs"));
        m_strPage = "<html><body><p>The page.</p></body></html>";
        ASSERT_TRUE(Run(Items()).processed);
        std::vector<CTaskData> items = Items();
        c.change(*this, items);
        const Outcome changed = Run(items);
        // Every change must send the run through in full, and that run must still succeed.
        EXPECT_TRUE(changed.processed);
        EXPECT_EQ(changed.status, LAST_RUN_SUCCESS);
    }
}

TEST_F(RunShortcutTest, RunsThatDidNotEndWellLeaveNoRecord) {
    const struct Case {
        const char* what;
        bool webSucceeds;
        bool partial;
        int status;
    } cases[] = {
        {"the download failed", false, false, LAST_RUN_ERROR},
        {"the page was processed only in part", true, true, LAST_RUN_WARNING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With no record to start from, both runs that end with an error or a warning process the
        // page and leave no record file.
        mq::fs::RemoveTree(mq::fs::Join(m_strFolder, "runs"));
        m_bWebSucceeds = c.webSucceeds;
        m_bPartial = c.partial;
        EXPECT_EQ(Run(Items()).status, c.status);
        const Outcome second = Run(Items());
        EXPECT_TRUE(second.processed);
        EXPECT_EQ(second.status, c.status);
        EXPECT_FALSE(mq::fs::Exists(RecordPath()));
    }
}

TEST_F(RunShortcutTest, VigiletsOfAnotherFormAreNotServed) {
    const struct Case {
        const char* what;
        std::vector<CTaskData> items;
    } cases[] = {
        {"two downloads",
         {GlobalItem(1, u""), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(5, TASK_TYPE_DOWNLOAD_WEB_PAGE),
          ContextGroup()}},
        {"a group", {GlobalItem(1, u""), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(6, TASK_TYPE_GROUP)}},
        {"a terminate item",
         {GlobalItem(1, u""), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(7, TASK_TYPE_TERMINATE_VIGILET)}},
        {"a snapshot at the top level",
         {GlobalItem(1, u""), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(8, TASK_TYPE_SAVE_SNAPSHOT)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first run's outcome is not checked; it only gives the shortcut a chance to write a
        // record, which the second run and the missing file show it did not.
        Run(c.items);
        EXPECT_TRUE(Run(c.items).processed);
        EXPECT_FALSE(mq::fs::Exists(RecordPath()));
    }
}

}  // namespace
