// The vigilet editor's window tests: a temporary data folder with its vigilets folder, and the
// editor's environment over it.
#pragma once

#include "FileSystem.h"
#include "TaskEditor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace mq::test {

class CEditorWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CTaskBase::RegisterOptionTexts();
        m_root = mq::fs::MakeTempDirectory("mq-editor-gui");
        ASSERT_TRUE(mq::fs::MakeDirectories(m_root + "/Vigilets"));
        m_env.settings.vigiletsFolder = CString(m_root + "/Vigilets/");
        m_env.settings.snapshotsFolder = CString(m_root + "/Snapshots/");
        m_env.settings.listPath = CString(m_root + "/vigilet_list.xml");
        m_env.settings.addErrorGroup = true;
        m_env.dataFolder = CString(m_root + "/");
        m_env.taskImages = &m_images;
        m_env.showBalloonTips = false;
    }
    void TearDown() override { mq::fs::RemoveTree(m_root); }

    std::string m_root;
    std::mutex m_lock;
    CImageList m_images;
    CEditorEnvironment m_env;
};

}  // namespace mq::test
