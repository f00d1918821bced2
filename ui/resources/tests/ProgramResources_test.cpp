#include "ProgramResources.h"

#include <gtest/gtest.h>

#include <string>

using namespace mq::ui;

TEST(ProgramResources, AddressesNameTypeThenId) {
    // MakeResUrl takes the id first, but the address puts the type first: (459, 23) becomes
    // ".../23/459".
    EXPECT_EQ(MakeResUrl(459, 23).ToUtf8(), "qlres://app/23/459");
    EXPECT_TRUE(MakeResUrl(459, 23).ToUtf8().ends_with("/23/459"));
    int type = 0;
    int id = 0;
    ASSERT_TRUE(ParseResUrl(MakeResUrl(583, 10).ToUtf8(), type, id));
    EXPECT_EQ(type, 10);
    EXPECT_EQ(id, 583);
    ASSERT_TRUE(ParseResUrl("QLRES://app/23/460#top", type, id)) << "scheme in any case, fragment ignored";
    EXPECT_EQ(id, 460);
}

TEST(ProgramResources, OnlyTheExactFormIsAccepted) {
    const char* refused[] = {
        "qlres://app/23/../459",
        "qlres://app/23/%2e%2e/459",
        "qlres://app/%32%33/459",
        "qlres://app/23/459/x",
        "qlres://app/23/0459",
        "qlres://app/23/-459",
        "qlres://app/23/",
        "qlres://other/23/459",
        "qlres://app/../23/459",
        "qlres:/app/23/459",
        "file:///etc/passwd",
        "qlres://app/23/459x",
        "qlres://app/23/99999999999",
        "qlres://app//23/459",
        "",
    };
    for (const char* url : refused) {
        // Both start at -1 so the check below can see that a refused address leaves `id` untouched
        // rather than half parsed.
        int type = -1;
        int id = -1;
        EXPECT_FALSE(ParseResUrl(url, type, id)) << url;
        EXPECT_EQ(id, -1) << url;
    }
}

TEST(ProgramResources, TableHoldsThePagesAndPictures) {
    struct Row {
        int type;
        int id;
        const char* mime;
        const char* contains;
    } rows[] = {
        {23, 459, "text/html", "No information"},
        {23, 584, "text/html", "id=\"info_loading_img\""},
        {23, 584, "text/html", "Loading page"},
        {23, 460, "text/html", "id=\"mlist\""},
        {23, 460, "text/html", "white-space: pre-line"},
        {23, 460, "text/html", "Release date"},
        {23, 460, "text/html", "overflow: hidden"},
        {10, 583, "image/svg+xml", "<svg"},
        {10, 476, "image/svg+xml", "<svg"},
        {23, 525, "text/html", "id=\"logo_img\""},
        {23, 526, "text/html", "id=\"logo_img\""},
        {10, 526, "image/svg+xml", "<svg"},
    };
    // Each row names one (type, id) entry, its MIME type and one text it must contain. Some
    // entries appear in several rows, one text per row.
    for (const Row& row : rows) {
        const auto resource = FindProgramResource(row.type, row.id);
        ASSERT_TRUE(resource) << row.id;
        EXPECT_STREQ(resource->mimeType, row.mime) << row.id;
        EXPECT_NE(resource->bytes.find(row.contains), std::string::npos) << row.id << " " << row.contains;
        EXPECT_EQ(resource->bytes.find("$(string:"), std::string::npos) << "markers are filled in: " << row.id;
    }
    // The system page carries every element the program fills.
    const auto system = FindProgramResource(23, 460);
    // Each name is searched as an exact `id="..."` attribute, so a different quoting or a misspelt
    // id fails the test.
    for (const char* id : {"appname", "appcopyright", "appsitename", "appsiteurl", "ver", "rdate", "mlist", "info_img"})
        EXPECT_NE(system->bytes.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

TEST(ProgramResources, UnknownEntriesAreNotFound) {
    // Lookup is keyed by the pair: 459 exists only as type 23, and 583 only as type 10.
    EXPECT_FALSE(FindProgramResource(23, 9999));
    EXPECT_FALSE(FindProgramResource(10, 459)) << "a page is not a picture";
    EXPECT_FALSE(FindProgramResource(23, 583));
    EXPECT_FALSE(FindProgramResource(0, 0));
}
