// Shared fixture of the control gallery: a scratch folder for layout files, the column titles
// the gallery's lists and trees use, and small file helpers.
#pragma once

#include "CString.h"
#include "FileSystem.h"
#include "ResStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace mq::test {

inline const ResStringEntry kGalleryTitles[] = {
    {144, u"Name"},    {146, u"Description"}, {308, u"Status"}, {197, u"Priority"},
    {310, u"Created"}, {386, u"Name"},        {210, u"Date"},   {213, u"Short text"},
};

class CGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mq::RegisterResStrings(kGalleryTitles, std::size(kGalleryTitles));
        m_dir = mq::fs::MakeTempDirectory("mq-gallery");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { mq::fs::RemoveTree(m_dir); }

    CString Path(const std::string& name) const { return CString(m_dir + "/" + name); }
    void Write(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(mq::fs::WriteFileAtomic(m_dir + "/" + name, text));
    }
    std::string Read(const std::string& name) const {
        std::string bytes;
        mq::fs::ReadFile(m_dir + "/" + name, bytes);
        return bytes;
    }

    std::string m_dir;
};

}  // namespace mq::test
