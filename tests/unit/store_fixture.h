// What the store's unit tests share: a folder of each test's own, entered
// for the test, where the store finds Data.txt, and the few steps every
// test takes on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database.h"
#include "db_image.h"
#include "file_bytes.h"
#include "image.h"
#include "platform.h"
#include "session.h"
#include "test_folder.h"

using image::Bytes;
using image::Record;
using image::Records;

inline void CollectRecord(const char* commonName, const char* scientificName, void* context)
{
    static_cast<Records*>(context)->emplace_back(commonName, scientificName);
}

// The records the store's load finds in `image`, with its status.
inline Records LoadImageRecords(const Bytes& image, DbStatus* pStatus)
{
    Records records;
    *pStatus = LoadRecords(image.data(), CollectRecord, &records);
    return records;
}

// How many regular files the current folder holds.
inline size_t FilesInFolder()
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files += entry.is_regular_file() ? 1 : 0;
    return files;
}

// The image after each step of an append, and the step's number: what a
// process killed right after that step would leave. Recorded through the
// store's step hook once RecordAppendSteps() has set it.
struct AppendStepLog {
    std::vector<Bytes> images;
    std::vector<int> steps;
};

inline AppendStepLog& StepLog()
{
    static AppendStepLog log;
    return log;
}

inline void RecordAppendSteps()
{
    StepLog() = {};
    pAppendStepHook = [](const unsigned char* view, int step) {
        StepLog().steps.push_back(step);
        StepLog().images.emplace_back(view, view + image::MAP_SIZE);
    };
}

// Opens `name` for writing and maps it, as the session opens a writable
// file; on failure nothing stays open, a file it made is gone, and the
// status says why.
inline DbStatus MapForWriting(const char* name, DbMapping* pMapping)
{
    DbStatus why = OpenDatabaseFile(name, true, pMapping);
    if (why == DB_OK) {
        why = MapDatabaseFile(pMapping);
        const bool created = pMapping->created;
        if (why != DB_OK)
            CloseDatabaseFile(pMapping);
        if (why != DB_OK && created)
            RemoveDatabaseFile(name);
    }
    return why;
}

// What an open of Data.txt reported and delivered.
struct Opened {
    DbStatus status;
    Records records;
};

// The identification text of a file the program made, up to its NUL:
// what the store writes is its own business, but it must be the same text,
// ended by its NUL, wherever it is written.
inline std::string ProgramIdText()
{
    static const std::string text = [] {
        const TempFolder folder("id-text", TempFolder::ENTER);
        Records none;
        EXPECT_EQ(OpenDatabase(CollectRecord, &none), DB_OK);
        CloseDatabase();
        const Bytes made = ReadFileBytes(DB_FILE_NAME);
        std::string id;
        for (uint32_t i = image::ID_TEXT; i < image::HEADER_SIZE && made.at(i) != 0; ++i)
            id.push_back(char(made[i]));
        EXPECT_FALSE(id.empty());
        EXPECT_LT(id.size(), image::ID_TEXT_SIZE) << "no NUL ends the identification text";
        return id;
    }();
    return text;
}

// `before` with the header the store writes for an empty database over it:
// every byte after the identification text's NUL keeps its value.
inline Bytes WithFreshHeader(Bytes before)
{
    const std::string id = ProgramIdText();
    image::PutHeader(before, 0);
    image::PutText(before, image::ID_TEXT, id);
    before.at(image::ID_TEXT + id.size()) = 0;
    return before;
}

class StoreTest : public ::testing::Test {
  protected:
    void TearDown() override
    {
        CloseDatabase();
        pAppendStepHook = nullptr;
        ResetDbSystemCalls();
    }

    static void WriteData(const Bytes& b)
    {
        WriteFileBytes(DB_FILE_NAME, b);
    }

    static Bytes ReadData()
    {
        return ReadFileBytes(DB_FILE_NAME);
    }

    // Opens Data.txt as the program does and keeps it open: a bad magic's
    // header is rewritten once the user would have been told.
    static Opened Open()
    {
        Opened opened{DB_OK, {}};
        opened.status = OpenDatabase(CollectRecord, &opened.records);
        ResetCorruptHeader();
        return opened;
    }

    // What a fresh start of the program would show: closes, opens, loads
    // and closes again.
    static Records Reload(DbStatus expected = DB_OK)
    {
        CloseDatabase();
        const Opened opened = Open();
        CloseDatabase();
        EXPECT_EQ(opened.status, expected);
        return opened.records;
    }

    TestFolder folder_;
};
