// The folder fixture of the GoogleTest programs: a folder of the running
// test's own, named after it, entered for the test's whole run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "temp_folder.h"

// The running test's full name, "Suite.Name".
inline std::string CurrentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

class TestFolder : public TempFolder {
  public:
    TestFolder() : TempFolder(CurrentTestName(), TempFolder::ENTER) {}
};
