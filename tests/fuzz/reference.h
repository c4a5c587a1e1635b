// A reference of the image layer's rules, written apart from the store:
// from the bytes of a file it predicts what a load reports and delivers,
// what each append returns and writes, step by step, and every byte of
// the image afterwards. It reads the file through the tests' byte access alone and
// never through the store's walk, so that a fault in the walk cannot agree
// with itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "append_model.h"
#include "db_image.h"
#include "fuzz_input.h"

// One append as predicted: what it returns and, where it writes, its
// steps (see append_model.h). An append that must write nothing has no
// steps.
struct AppendPlan : image::AppendWrites {
    DbStatus status = DB_OK;
    // What the append met, for the fuzzer to tell inputs apart by.
    bool lastWasInUse = false;        // the last node's inUse was 1 already
    bool targetHeldBytes = false;     // the new node's bytes were not all zero
    bool continuedUnderEmpty = false; // a chain kept under a header saying empty
};

struct Expectation {
    image::Bytes file;            // the image's DB_MAP_SIZE bytes, as they are now
    bool headerRewritten = false; // bytes 12..76 then hold some identification text
    DbStatus loadStatus = DB_OK;
    image::Records records;        // delivered by the load, in order
    std::vector<AppendPlan> plans; // one per append, in order
};

// Starts from the file's bytes as written, which it takes over (*pFile is
// left with the expectation's old bytes): the image holds their first
// MAP_SIZE bytes, zeros after a shorter file.
void StartExpectation(image::Bytes* pFile, Expectation* pExpectation);

// The load of the image, whatever its magic: its status and the records.
void PredictLoad(Expectation* pExpectation);

// The header initialised, as the program does to a file whose magic is not
// the database's; nothing where it is.
void PredictInitialise(Expectation* pExpectation);

// Plans one append after the load and the appends before it, and adds the
// plan to the expectation. The plan's steps are not yet in `file`: the
// caller applies them (ApplyAppendStep) as the append takes them, before
// it plans the next.
const AppendPlan& PredictAppend(Expectation* pExpectation, const FuzzAppend& append);
