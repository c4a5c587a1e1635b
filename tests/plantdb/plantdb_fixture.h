// What plantdb's tests share: a folder of each test's own, entered for the
// test; running a command line in the process or the real executable; and
// the bytes a written database must hold.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "damaged_db.h"
#include "db_image.h"
#include "file_bytes.h"
#include "test_folder.h"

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

// The file a writer of new databases must make of `records`: the layout
// of db_image.h with nodes `stride` apart (the program's own, or packed),
// and the identification text of a file the program itself initialised.
Bytes ExpectedDatabase(const Records& records, uint32_t stride = image::STRIDE);

// The names of the entries of the current folder, sorted.
std::vector<std::string> FolderEntries();

// "1 record", "2 records", as plantdb's messages count them.
std::string RecordsText(size_t count);

// `text` with `prefix` before each of its lines, as plantdb begins each
// line of a message.
std::string PrefixLines(const std::string& prefix, const std::string& text);

class PlantDbTest : public ::testing::Test {
  protected:
    // Runs the tool's logic in this process with argv {"plantdb", args...},
    // `input` as its standard input.
    static RunResult Run(const std::vector<std::string>& args, const std::string& input = "");

    // Runs the real executable in this test's folder; `inPath` (relative to
    // the folder, or empty for none) is its standard input.
    RunResult RunExe(const std::vector<std::string>& args, const std::string& inPath = "");

    TestFolder folder_;
};
