// What plantdb's tests share: a folder of each test's own, entered for the
// test; running a command line in the process or the real executable; and
// databases made by the program's own session, to compare written files
// with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_image.h"
#include "file_bytes.h"
#include "temp_folder.h"

using image::Bytes;
using image::Record;
using image::Records;

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

// The executable, resolved where the tests start.
const std::filesystem::path& PlantDbExe();

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

// Data.txt as the program leaves it after `records` were typed, in order,
// into a new list in an empty folder: the store's own session writes it.
Bytes ProgramDatabase(const Records& records);

// The names of the entries of the current folder, sorted.
std::vector<std::string> FolderEntries();

class PlantDbTest : public ::testing::Test {
  protected:
    PlantDbTest();

    // Runs the tool's logic in this process with argv {"plantdb", args...},
    // `input` as its standard input.
    static RunResult Run(const std::vector<std::string>& args, const std::string& input = "");

    // Runs the real executable in this test's folder; `inPath` (relative to
    // the folder, or empty for none) is its standard input.
    RunResult RunExe(const std::vector<std::string>& args, const std::string& inPath = "");

    TempFolder folder_;
};
