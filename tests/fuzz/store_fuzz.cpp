// libFuzzer target over the store's image layer: each input (see
// fuzz_input.h) becomes a file's bytes, read into a buffer as the program
// reads a file, loaded, given a fresh header where its magic is not the
// database's, and given the input's appends. The reference (reference.h)
// predicts the statuses, the records and every byte of the image
// afterwards, and each step of each append as it happens; any difference
// aborts. The buffer is fenced (fence.h), so that a touch outside it is
// caught too. What the session does with Data.txt around these calls is
// left to its own unit tests.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database.h"
#include "fence.h"
#include "fuzz_input.h"
#include "image.h"
#include "reference.h"

using image::Bytes;
using image::Record;

// ---- Reporting -------------------------------------------------------------

static const FuzzCase* pCurrentCase;
static size_t currentFileSize; // the case's file goes over to the expectation

[[noreturn]] static void Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("store fuzz: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    if (pCurrentCase) {
        fprintf(stderr, "  file of %zu bytes, %zu append(s)\n", currentFileSize,
                pCurrentCase->appends.size());
        for (const FuzzAppend& append : pCurrentCase->appends)
            fprintf(stderr, "  append \"%s\" / \"%s\"\n", append.commonName.c_str(),
                    append.scientificName.c_str());
    }
    abort();
}

static const char* StatusName(DbStatus status)
{
    switch (status) {
    case DB_OK:
        return "DB_OK";
    case DB_FULL:
        return "DB_FULL";
    case DB_CORRUPT:
        return "DB_CORRUPT";
    case DB_OLD_CHAIN_DAMAGED:
        return "DB_OLD_CHAIN_DAMAGED";
    case DB_IN_USE:
        return "DB_IN_USE";
    case DB_READ_ONLY:
        return "DB_READ_ONLY";
    case DB_NO_ROOM:
        return "DB_NO_ROOM";
    case DB_NOT_OPENED:
        return "DB_NOT_OPENED";
    case DB_FULL_LAYOUT:
        return "DB_FULL_LAYOUT";
    case DB_NOT_A_DATABASE:
        return "DB_NOT_A_DATABASE";
    case DB_NOT_A_DATABASE_KEPT:
        return "DB_NOT_A_DATABASE_KEPT";
    case DB_NOT_SAVED:
        return "DB_NOT_SAVED";
    }
    return "a value outside DbStatus";
}

// ---- What the image layer does ---------------------------------------------

static std::vector<Record> delivered;

static void CheckedSink(const char* commonName, const char* scientificName, void* context)
{
    if (context != &delivered)
        Fail("record %zu delivered with a context that is not the caller's", delivered.size() + 1);
    if (strnlen(commonName, DB_NAME_SIZE) == DB_NAME_SIZE ||
        strnlen(scientificName, DB_NAME_SIZE) == DB_NAME_SIZE)
        Fail("record %zu delivered with a name of 64 bytes or more", delivered.size() + 1);
    delivered.emplace_back(commonName, scientificName);
}

// Each step of an append is checked as it happens: the bytes the append may
// write must then hold exactly what the steps so far wrote, which is what a
// process killed at that moment would leave in the file. (A write anywhere
// else shows in the comparison of the whole image at the end.)
static const AppendPlan* pStepPlan;
static int stepsSeen;
static Bytes* pStepImage; // the expected image, which the steps so far are applied to

static void CompareRange(int step, uint64_t from, uint64_t length)
{
    for (uint64_t i = from; i < from + length; ++i) {
        if (FencedImage()[i] != (*pStepImage)[i])
            Fail("after append step %d, byte %llu is 0x%02x, expected 0x%02x", step,
                 (unsigned long long)i, FencedImage()[i], (*pStepImage)[i]);
    }
}

static void CheckAppendStep(const unsigned char* image, int step)
{
    if (image != FencedImage())
        Fail("append step %d reported on bytes that are not the image", step);
    if (!pStepPlan)
        Fail("append step %d reported outside an append", step);
    const size_t seen = size_t(stepsSeen);
    if (seen >= pStepPlan->steps.size() || step != pStepPlan->steps[seen])
        Fail("append step %d came as step %zu of %zu", step, seen + 1, pStepPlan->steps.size());
    stepsSeen++;
    image::ApplyAppendStep(*pStepImage, *pStepPlan, step);
    CompareRange(step, image::FIRST_NODE, 4);
    CompareRange(step, image::HEAD, 8);
    CompareRange(step, pStepPlan->last, 8);
    CompareRange(step, pStepPlan->node, image::NODE_USED);
    if (!pStepPlan->moved.empty())
        CompareRange(step, pStepPlan->front, image::NODE_USED * (pStepPlan->moved.size() + 1));
}

// ---- The file ---------------------------------------------------------------

// Hands the file's bytes to the image layer's reader in chunks whose length
// the input decides, as a read of a real file may return less than asked.
struct FileSource {
    const Bytes* pFile;
    size_t at;
    uint32_t chunk;
};

static int32_t ReadChunk(void* source, unsigned char* into, uint32_t room)
{
    FileSource* pSource = static_cast<FileSource*>(source);
    const size_t left = pSource->pFile->size() - pSource->at;
    const size_t length = std::min<size_t>({left, room, pSource->chunk});
    if (length > 0)
        memcpy(into, pSource->pFile->data() + pSource->at, length);
    pSource->at += length;
    return int32_t(length);
}

// ---- Comparisons ---------------------------------------------------------------

static std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, c >= 32 && c < 127 && c != '"' ? "%c" : "\\x%02x", c);
        quoted += escaped;
    }
    quoted += "\"";
    return quoted;
}

static void CompareRecords(const Expectation& e)
{
    const size_t common = std::min(delivered.size(), e.records.size());
    for (size_t i = 0; i < common; ++i) {
        if (delivered[i].first != e.records[i].first)
            Fail("record %zu: common name %s, expected %s", i + 1,
                 Quoted(delivered[i].first).c_str(), Quoted(e.records[i].first).c_str());
        if (delivered[i].second != e.records[i].second)
            Fail("record %zu: scientific name %s, expected %s", i + 1,
                 Quoted(delivered[i].second).c_str(), Quoted(e.records[i].second).c_str());
    }
    if (delivered.size() != e.records.size())
        Fail("%zu records delivered, expected %zu", delivered.size(), e.records.size());
}

static void CompareImage(const Expectation& e, const unsigned char* after)
{
    // Compared in bulk first: a byte loop over a megabyte would cost more
    // than the store's whole run.
    const size_t skipFrom = e.headerRewritten ? image::ID_TEXT : 0;
    const size_t skipTo = e.headerRewritten ? image::HEADER_SIZE : 0;
    if (memcmp(after, e.file.data(), skipFrom) != 0 ||
        memcmp(after + skipTo, e.file.data() + skipTo, image::MAP_SIZE - skipTo) != 0) {
        for (size_t i = 0; i < image::MAP_SIZE; ++i) {
            if ((i < skipFrom || i >= skipTo) && after[i] != e.file[i])
                Fail("byte %zu is 0x%02x, expected 0x%02x", i, after[i], e.file[i]);
        }
    }
    if (!e.headerRewritten)
        return;
    // The identification text is the store's own: only its shape is known.
    const unsigned char* idText = after + image::ID_TEXT;
    const void* pNul = memchr(idText, 0, image::ID_TEXT_SIZE - 1);
    if (!pNul)
        Fail("identification text without a NUL in its first 64 bytes");
    for (size_t i = size_t((const unsigned char*)pNul - after) + 1; i < image::HEADER_SIZE; ++i) {
        if (after[i] != e.file[i])
            Fail("header byte %zu past the identification text changed", i);
    }
}

// ---- Kinds of input, as coverage -------------------------------------------

// The store's branches cannot tell a chain whose head is at 77 from one
// whose head lies elsewhere, nor an append to a program's stride from one
// to a foreign stride: both run the same code. Reaching a new combination
// of what the input was and what the store had to do counts here as new
// coverage, so that such inputs are kept and mutated further.
constexpr size_t KINDS = size_t(1) << 15;
__attribute__((used, section("__libfuzzer_extra_counters"))) static uint8_t inputKinds[KINDS];

// The head and its link as the file had them, before anything was written.
static size_t ShapeKind(const Bytes& before)
{
    const uint32_t head = image::Get32(before, image::FIRST_NODE);
    const size_t headKind = head == 0                ? 0
                            : head == image::HEAD    ? 1
                            : head < image::MAP_SIZE ? 2
                                                     : 3;
    size_t linkKind = 0;
    if (head + uint64_t(image::LINK) + 4 <= image::MAP_SIZE) {
        const uint32_t link = image::Get32(before, head + image::LINK);
        linkKind = link == 0 ? 0 : link == image::STRIDE ? 1 : link == image::NODE_USED ? 2 : 3;
    }
    return headKind << 2 | linkKind << 4;
}

static void NoteInputKind(size_t shape, const Expectation& e)
{
    size_t kind = size_t(e.loadStatus) | shape;
    for (size_t i = 0; i < e.plans.size(); ++i) {
        const AppendPlan& plan = e.plans[i];
        const size_t status = plan.status == DB_OK ? 1 : plan.status == DB_FULL ? 2 : 3;
        kind |= status << (6 + 2 * i);
        if (plan.status == DB_OK && !plan.lastWasInUse)
            kind |= size_t(1) << 12;
        if (plan.targetHeldBytes)
            kind |= size_t(1) << 13;
        if (plan.continuedUnderEmpty)
            kind |= size_t(1) << 14;
    }
    inputKinds[kind % KINDS] = 1;
}

// ---- libFuzzer entry points ------------------------------------------------

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pAppendStepHook = CheckAppendStep;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzCase input;
    static Expectation expected;

    DecodeFuzzInput(data, size, &input);
    pCurrentCase = &input;
    currentFileSize = input.file.size();

    // What the last input left past a short file must not show through: the
    // read must zero it, which the comparison of the whole image at the end
    // sees, as it sees every byte the read got wrong.
    unsigned char* image = FencedImage();
    const size_t held = std::min<size_t>(input.file.size(), image::MAP_SIZE);
    memset(image + held, 0xA5, image::MAP_SIZE - held);
    FileSource source = {&input.file, 0, uint32_t(4096 + input.file.size() % 65536)};
    if (!FillImageFromFile(image, ReadChunk, &source))
        Fail("the read of the file failed");

    StartExpectation(&input.file, &expected);
    const size_t shape = ShapeKind(expected.file);
    PredictLoad(&expected);
    delivered.clear();
    const DbStatus loaded = LoadRecords(image, CheckedSink, &delivered);
    if (loaded != expected.loadStatus)
        Fail("the load returned %s, expected %s", StatusName(loaded),
             StatusName(expected.loadStatus));
    CompareRecords(expected);

    PredictInitialise(&expected);
    if (expected.headerRewritten)
        InitialiseHeader(image);

    pStepImage = &expected.file;
    for (size_t i = 0; i < input.appends.size(); ++i) {
        const FuzzAppend& append = input.appends[i];
        PredictAppend(&expected, append);
        pStepPlan = &expected.plans[i];
        stepsSeen = 0;
        const DbStatus stored =
            AppendImageRecord(image, append.commonName.c_str(), append.scientificName.c_str());
        if (stored != pStepPlan->status)
            Fail("append %zu returned %s, expected %s", i + 1, StatusName(stored),
                 StatusName(pStepPlan->status));
        if (size_t(stepsSeen) != pStepPlan->steps.size())
            Fail("append %zu ended after %d of its %zu steps", i + 1, stepsSeen,
                 pStepPlan->steps.size());
    }
    pStepPlan = nullptr;
    CompareImage(expected, image);
    NoteInputKind(shape, expected);
    pCurrentCase = nullptr;
    return 0;
}
