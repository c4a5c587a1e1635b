// Benchmarks of the store, each beside a baseline that maps the same file
// and walks the same bytes with nothing of the store's checks: the ratio of
// the two is the price of the store's own logic. Runs in a private
// directory of its own, where it writes the files it measures.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "database.h"
#include "db_image.h"
#include "file_bytes.h"
#include "session.h"
#include "temp_folder.h"

namespace {

// ---- Files to measure ------------------------------------------------------

// A file as a program leaves it, with `records` records `link` bytes apart.
void WriteDatabase(uint32_t records, uint32_t link)
{
    // Names of a typical length, different in every record.
    image::Records named;
    for (uint32_t k = 1; k <= records; ++k)
        named.emplace_back("Common plant " + std::to_string(k),
                           "Plantae scientifica " + std::to_string(k));
    WriteFileBytes(DB_FILE_NAME, image::MakeDatabase(named, image::HEAD, link));
}

// ---- What both sides hand their records to ---------------------------------

struct Counted {
    uint32_t records;
    uint32_t nameBytes;
};

void CountRecord(const char* commonName, const char* scientificName, void* context)
{
    Counted* pCounted = static_cast<Counted*>(context);
    ++pCounted->records;
    pCounted->nameBytes += uint32_t(strlen(commonName) + strlen(scientificName));
}

// ---- The baseline: the same bytes, no store ------------------------------

uint32_t Read32(const unsigned char* at)
{
    uint32_t value;
    memcpy(&value, at, 4); // little-endian hosts only, which is all this runs on
    return value;
}

void CopyName(char* name, const unsigned char* field)
{
    const void* pNul = memchr(field, 0, image::NAME_SIZE - 1);
    const size_t length = pNul ? size_t((const unsigned char*)pNul - field) : image::NAME_SIZE - 1;
    memcpy(name, field, length);
    name[length] = '\0';
}

unsigned char* MapPlainly(int* pFd)
{
    *pFd = open(DB_FILE_NAME, O_RDWR);
    void* pView = mmap(nullptr, image::MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, *pFd, 0);
    return pView == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pView);
}

// Kept out of line and handed its sink at run time, as the store is, so that
// the compiler cannot fold the sink into the loop here and not there.
__attribute__((noinline)) void LoadPlainly(RecordSink sink, void* context)
{
    int fd;
    unsigned char* view = MapPlainly(&fd);
    const unsigned char* node = view + Read32(view + image::FIRST_NODE);
    for (uint32_t link; (link = Read32(node + image::LINK)) != 0;) {
        node += link;
        char commonName[image::NAME_SIZE];
        char scientificName[image::NAME_SIZE];
        CopyName(commonName, node + image::COMMON_NAME);
        CopyName(scientificName, node + image::SCIENTIFIC_NAME);
        sink(commonName, scientificName, context);
    }
    munmap(view, image::MAP_SIZE);
    close(fd);
}

void StoreName(unsigned char* field, const char* name)
{
    const size_t length = strnlen(name, image::NAME_SIZE - 1);
    memcpy(field, name, length);
    field[length] = 0;
}

void Write32(unsigned char* at, uint32_t value)
{
    memcpy(at, &value, 4);
}

__attribute__((noinline)) void AppendPlainly(unsigned char* view, const char* commonName,
                                             const char* scientificName)
{
    unsigned char* last = view + Read32(view + image::FIRST_NODE);
    for (uint32_t link; (link = Read32(last + image::LINK)) != 0;)
        last += link;
    unsigned char* node = last + image::STRIDE;
    StoreName(node + image::SCIENTIFIC_NAME, scientificName);
    StoreName(node + image::COMMON_NAME, commonName);
    Write32(node + image::IN_USE, 1);
    Write32(node + image::LINK, 0);
    Write32(last + image::IN_USE, 1);
    Write32(last + image::LINK, image::STRIDE);
}

// ---- Benchmarks ------------------------------------------------------------

void CheckLoaded(benchmark::State& state, const Counted& counted, uint32_t records)
{
    if (counted.records != records)
        state.SkipWithError("the load delivered a wrong number of records");
    state.counters["records/s"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
}

void LoadWithStore(benchmark::State& state, uint32_t records, uint32_t link)
{
    WriteDatabase(records, link);
    Counted counted = {0, 0};
    for (auto _ : state) {
        counted = {0, 0};
        if (OpenDatabase(CountRecord, &counted) != DB_OK)
            state.SkipWithError("the open did not succeed");
        CloseDatabase();
    }
    CheckLoaded(state, counted, records);
}

void LoadWithBaseline(benchmark::State& state, uint32_t records, uint32_t link)
{
    WriteDatabase(records, link);
    RecordSink sink = CountRecord;
    Counted counted = {0, 0};
    for (auto _ : state) {
        counted = {0, 0};
        benchmark::DoNotOptimize(sink);
        LoadPlainly(sink, &counted);
    }
    CheckLoaded(state, counted, records);
}

void Load60_store(benchmark::State& state)
{
    LoadWithStore(state, image::CAPACITY, image::STRIDE);
}

void Load60_baseline(benchmark::State& state)
{
    LoadWithBaseline(state, image::CAPACITY, image::STRIDE);
}

void LoadDense7351_store(benchmark::State& state)
{
    LoadWithStore(state, image::DENSE_CAPACITY, image::NODE_USED);
}

void LoadDense7351_baseline(benchmark::State& state)
{
    LoadWithBaseline(state, image::DENSE_CAPACITY, image::NODE_USED);
}

// Each append is taken back by clearing the link to it, so that every
// iteration appends the 60th record to the same 59; both sides do the same.
const uint64_t NODE_59_LINK = image::RecordAt(59) + image::LINK;

void CheckAppended(benchmark::State& state, const unsigned char* view)
{
    if (Read32(view + NODE_59_LINK) != image::STRIDE ||
        strcmp((const char*)view + image::RecordAt(60) + image::COMMON_NAME, "Rose") != 0)
        state.SkipWithError("the append did not reach the file");
    // The CSV report needs the same counters in every run.
    state.counters["records/s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void Append59_store(benchmark::State& state)
{
    WriteDatabase(59, image::STRIDE);
    Counted counted = {0, 0};
    if (OpenDatabase(CountRecord, &counted) != DB_OK)
        state.SkipWithError("the open did not succeed");
    for (auto _ : state) {
        if (AppendRecord("Rose", "Rosa canina") != DB_OK)
            state.SkipWithError("the append did not succeed");
        benchmark::ClobberMemory();
        Write32(pDbView + NODE_59_LINK, 0);
    }
    AppendRecord("Rose", "Rosa canina");
    CheckAppended(state, pDbView);
    CloseDatabase();
}

void Append59_baseline(benchmark::State& state)
{
    WriteDatabase(59, image::STRIDE);
    int fd;
    unsigned char* view = MapPlainly(&fd);
    for (auto _ : state) {
        AppendPlainly(view, "Rose", "Rosa canina");
        benchmark::ClobberMemory();
        Write32(view + NODE_59_LINK, 0);
    }
    AppendPlainly(view, "Rose", "Rosa canina");
    CheckAppended(state, view);
    munmap(view, image::MAP_SIZE);
    close(fd);
}

BENCHMARK(Load60_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(Load60_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadDense7351_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadDense7351_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(Append59_store)->Unit(benchmark::kNanosecond);
BENCHMARK(Append59_baseline)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    // scripts/bench.sh takes the same files for its runs of the program
    // under Wine: written to the current directory, nothing measured.
    if (argc == 2 && strcmp(argv[1], "--write-full-database") == 0) {
        WriteDatabase(image::CAPACITY, image::STRIDE);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--write-dense-database") == 0) {
        WriteDatabase(image::DENSE_CAPACITY, image::NODE_USED);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const TempFolder folder("bench", TempFolder::ENTER);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
