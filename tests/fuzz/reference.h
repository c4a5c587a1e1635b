// A reference of the store's rules, written apart from the store: from
// the bytes of a file it predicts what an open reports and loads, what
// each append returns and writes, step by step, and every byte of the file
// afterwards. It reads the file through the tests' byte access alone and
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
    image::Bytes file;            // every byte, as it is now
    bool headerRewritten = false; // bytes 12..76 then hold some identification text
    DbStatus openStatus = DB_OK;
    image::Records records;        // delivered by the load, in order
    std::vector<AppendPlan> plans; // one per append, in order
};

// Starts from the file's bytes as written, before the open.
void StartExpectation(const image::Bytes& file, Expectation* pExpectation);

// The open: its status, the records it loads, and a rewritten header.
void PredictOpen(Expectation* pExpectation);

// One append after the open and the appends before it.
void PredictAppend(Expectation* pExpectation, const FuzzAppend& append);
