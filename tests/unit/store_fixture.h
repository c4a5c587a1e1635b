// What the store's unit tests share: a folder of each test's own, entered
// for the test, where the store finds Data.txt, and the few steps every
// test takes on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database.h"
#include "db_image.h"
#include "file_bytes.h"
#include "image.h"
#include "session.h"
#include "test_folder.h"

using image::Bytes;
using image::Record;
using image::Records;

inline void CollectRecord(const char* commonName, const char* scientificName, void* context)
{
    static_cast<Records*>(context)->emplace_back(commonName, scientificName);
}

// What an open of Data.txt reported and delivered.
struct Opened {
    DbStatus status;
    Records records;
};

class StoreTest : public ::testing::Test {
  protected:
    void TearDown() override
    {
        CloseDatabase();
        pAppendStepHook = nullptr;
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
