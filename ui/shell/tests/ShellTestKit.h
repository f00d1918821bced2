// QLMain installed in a private home with the fake run plug-in, and vigilets whose download item
// does what its address says (FakeRunPlugin.cpp).
#pragma once

#include "AppGlobal.h"
#include "CoreTestEnvironment.h"
#include "ItemTestKit.h"

#include <gtest/gtest.h>

#include <string>

// Copies the plug-in built at `built` into the install's "Modules" folder as `name`.
inline void InstallPlugin(const std::string& install, const std::string& built, const std::string& name) {
    std::string library;
    ASSERT_TRUE(mq::fs::ReadFile(built, library)) << built;
    ASSERT_TRUE(mq::fs::MakeDirectories(install + "Modules"));
    ASSERT_TRUE(mq::fs::WriteFileChecked(install + "Modules/" + name, library, 0755));
}

// The install folder with the fake run plug-in in "Modules", and the program key naming the
// install and data folders (installed and started once before).
inline void InstallWithFakeRunPlugin(const std::string& install, const std::string& data) {
    InstallPlugin(install, MQ_FAKE_RUN_PLUGIN, "FakeRunPlugin.so");
    ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, kProgramKey));
    ASSERT_TRUE(
        mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Install Path", CString(install)));
    ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Data Path", CString(data)));
}

// Writes a vigilet that runs once, at once, with one download item of the given address; the
// item's page is named as the vigilet, as the web plug-in needs.
inline void SaveOnceVigilet(const std::string& path, const std::string& name, const std::string& address) {
    std::mutex modelLock;
    CTaskBase model(modelLock);
    const int global = model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    EXPECT_TRUE(model.CreateGlobalParametersItem(global, CString(name), u"", u"", u"", u"", u"Normal", u"Once only",
                                                 CString(path), u"Stop vigilet execution", u""));
    const int download = model.AddTaskItem(TASK_TYPE_DOWNLOAD_WEB_PAGE);
    const CParamDataMap params{{1, MakeParam(21, PARAM_TYPE_WEBURL, u"URL", CString(address))},
                               {2, MakeParam(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Name", CString(name))}};
    EXPECT_TRUE(model.SetTaskItemParameters(download, params, u"Download", u""));
    EXPECT_TRUE(CTaskBase::SaveVigiletFile(CString(path), model.GetTaskItems()));
}
