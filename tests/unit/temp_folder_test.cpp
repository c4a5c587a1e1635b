// The tests' own folders: builds run their tests side by side, and a
// folder two of them could share would let one remove the other's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "temp_folder.h"

namespace fs = std::filesystem;

TEST(TempFolder, IsNewEveryTimeAndGoesWithEverythingInIt)
{
    const fs::path start = fs::current_path();
    std::set<fs::path> seen;
    {
        TempFolder a("same purpose", TempFolder::ENTER);
        TempFolder b("same purpose");
        EXPECT_TRUE(fs::equivalent(fs::current_path(), a.Path()));
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_TRUE(fs::is_directory(b.Path()));
        fs::create_directory(a / "inner");
        std::ofstream(a / "inner" / "file") << "x";
        std::ofstream(b / "read-only") << "x";
        fs::permissions(b / "read-only", fs::perms::owner_read);
        seen = {a.Path(), b.Path()};
    }
    EXPECT_EQ(fs::current_path(), start);
    for (const fs::path& path : seen)
        EXPECT_FALSE(fs::exists(path)) << path;
}
