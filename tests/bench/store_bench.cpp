// Benchmarks of the store, each beside a baseline that maps the same file
// and walks the same bytes with nothing of the store's checks: the ratio of
// the two is the price of the store's own logic. Runs in a private
// directory of its own, where it writes the files it measures.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database.h"

namespace {

// ---- Files to measure ------------------------------------------------------

void Put32(std::vector<unsigned char>& file, uint32_t at, uint32_t value)
{
    const unsigned char bytes[4] = {(unsigned char)value, (unsigned char)(value >> 8),
                                    (unsigned char)(value >> 16), (unsigned char)(value >> 24)};
    memcpy(&file[at], bytes, 4);
}

uint32_t NodeOf(uint32_t k, uint32_t link)
{
    return DB_HEADER_SIZE + k * link;
}

// A file as the program leaves it, with `records` records `link` bytes apart.
void WriteDatabase(uint32_t records, uint32_t link)
{
    std::vector<unsigned char> file(DB_MAP_SIZE, 0);
    Put32(file, DB_HEADER_MAGIC, DB_MAGIC);
    Put32(file, DB_HEADER_HEADER_SIZE, DB_HEADER_SIZE);
    Put32(file, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
    for (uint32_t k = 0; k <= records; ++k) {
        const uint32_t node = NodeOf(k, link);
        Put32(file, node + DB_NODE_IN_USE, 1);
        Put32(file, node + DB_NODE_LINK, k == records ? 0 : link);
        if (k == 0)
            continue;
        // Names of a typical length, different in every record.
        snprintf((char*)&file[node + DB_NODE_COMMON_NAME], DB_NAME_SIZE, "Common plant %u", k);
        snprintf((char*)&file[node + DB_NODE_SCIENTIFIC_NAME], DB_NAME_SIZE,
                 "Plantae scientifica %u", k);
    }
    FILE* pFile = fopen(DB_FILE_NAME, "wb");
    if (!pFile || fwrite(file.data(), 1, file.size(), pFile) != file.size() || fclose(pFile) != 0) {
        perror(DB_FILE_NAME);
        exit(1);
    }
}

// ---- What both sides hand their records to ---------------------------------

uint32_t recordCount;
uint32_t nameBytes;

void CountRecord(const char* commonName, const char* scientificName)
{
    ++recordCount;
    nameBytes += uint32_t(strlen(commonName) + strlen(scientificName));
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
    const void* pNul = memchr(field, 0, DB_NAME_SIZE - 1);
    const size_t length = pNul ? size_t((const unsigned char*)pNul - field) : DB_NAME_SIZE - 1;
    memcpy(name, field, length);
    name[length] = '\0';
}

unsigned char* MapPlainly(int* pFd)
{
    *pFd = open(DB_FILE_NAME, O_RDWR);
    void* pView = mmap(nullptr, DB_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, *pFd, 0);
    return pView == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pView);
}

// Kept out of line and handed its sink at run time, as the store is, so that
// the compiler cannot fold the sink into the loop here and not there.
__attribute__((noinline)) void LoadPlainly(RecordSink sink)
{
    int fd;
    unsigned char* view = MapPlainly(&fd);
    const unsigned char* node = view + Read32(view + DB_HEADER_FIRST_NODE);
    for (uint32_t link; (link = Read32(node + DB_NODE_LINK)) != 0;) {
        node += link;
        char commonName[DB_NAME_SIZE];
        char scientificName[DB_NAME_SIZE];
        CopyName(commonName, node + DB_NODE_COMMON_NAME);
        CopyName(scientificName, node + DB_NODE_SCIENTIFIC_NAME);
        sink(commonName, scientificName);
    }
    munmap(view, DB_MAP_SIZE);
    close(fd);
}

void StoreName(unsigned char* field, const char* name)
{
    const size_t length = strnlen(name, DB_NAME_SIZE - 1);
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
    unsigned char* last = view + Read32(view + DB_HEADER_FIRST_NODE);
    for (uint32_t link; (link = Read32(last + DB_NODE_LINK)) != 0;)
        last += link;
    unsigned char* node = last + DB_NODE_STRIDE;
    StoreName(node + DB_NODE_SCIENTIFIC_NAME, scientificName);
    StoreName(node + DB_NODE_COMMON_NAME, commonName);
    Write32(node + DB_NODE_IN_USE, 1);
    Write32(node + DB_NODE_LINK, 0);
    Write32(last + DB_NODE_IN_USE, 1);
    Write32(last + DB_NODE_LINK, DB_NODE_STRIDE);
}

// ---- Benchmarks ------------------------------------------------------------

void CheckLoaded(benchmark::State& state, uint32_t records)
{
    if (recordCount != records)
        state.SkipWithError("the load delivered a wrong number of records");
    state.counters["records/s"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
}

void LoadWithStore(benchmark::State& state, uint32_t records, uint32_t link)
{
    WriteDatabase(records, link);
    for (auto _ : state) {
        recordCount = 0;
        OpenDatabase(CountRecord);
        CloseDatabase();
    }
    CheckLoaded(state, records);
}

void LoadWithBaseline(benchmark::State& state, uint32_t records, uint32_t link)
{
    WriteDatabase(records, link);
    RecordSink sink = CountRecord;
    for (auto _ : state) {
        recordCount = 0;
        benchmark::DoNotOptimize(sink);
        LoadPlainly(sink);
    }
    CheckLoaded(state, records);
}

const uint32_t DENSE_RECORDS = (DB_MAP_SIZE - DB_HEADER_SIZE - DB_NODE_USED) / DB_NODE_USED;

void Load60_store(benchmark::State& state)
{
    LoadWithStore(state, DB_CAPACITY, DB_NODE_STRIDE);
}

void Load60_baseline(benchmark::State& state)
{
    LoadWithBaseline(state, DB_CAPACITY, DB_NODE_STRIDE);
}

void LoadDense7351_store(benchmark::State& state)
{
    LoadWithStore(state, DENSE_RECORDS, DB_NODE_USED);
}

void LoadDense7351_baseline(benchmark::State& state)
{
    LoadWithBaseline(state, DENSE_RECORDS, DB_NODE_USED);
}

// Each append is taken back by clearing the link to it, so that every
// iteration appends the 60th record to the same 59; both sides do the same.
const uint32_t NODE_59_LINK = NodeOf(59, DB_NODE_STRIDE) + DB_NODE_LINK;

void CheckAppended(benchmark::State& state, const unsigned char* view)
{
    if (Read32(view + NODE_59_LINK) != DB_NODE_STRIDE ||
        strcmp((const char*)view + NodeOf(60, DB_NODE_STRIDE) + DB_NODE_COMMON_NAME, "Rose") != 0)
        state.SkipWithError("the append did not reach the file");
    // The CSV report needs the same counters in every run.
    state.counters["records/s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void Append59_store(benchmark::State& state)
{
    WriteDatabase(59, DB_NODE_STRIDE);
    OpenDatabase(CountRecord);
    for (auto _ : state) {
        AppendRecord("Rose", "Rosa canina");
        benchmark::ClobberMemory();
        Write32(pDbView + NODE_59_LINK, 0);
    }
    AppendRecord("Rose", "Rosa canina");
    CheckAppended(state, pDbView);
    CloseDatabase();
}

void Append59_baseline(benchmark::State& state)
{
    WriteDatabase(59, DB_NODE_STRIDE);
    int fd;
    unsigned char* view = MapPlainly(&fd);
    for (auto _ : state) {
        AppendPlainly(view, "Rose", "Rosa canina");
        benchmark::ClobberMemory();
        Write32(view + NODE_59_LINK, 0);
    }
    AppendPlainly(view, "Rose", "Rosa canina");
    CheckAppended(state, view);
    munmap(view, DB_MAP_SIZE);
    close(fd);
}

BENCHMARK(Load60_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(Load60_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadDense7351_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadDense7351_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(Append59_store)->Unit(benchmark::kNanosecond);
BENCHMARK(Append59_baseline)->Unit(benchmark::kNanosecond);

void ShowNothing(const char*) {}

std::string workDir;

void RemoveWorkDir()
{
    unlink((workDir + "/" + DB_FILE_NAME).c_str());
    rmdir(workDir.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // scripts/bench.sh takes the same files for its runs of the program
    // under Wine: written to the current directory, nothing measured.
    if (argc == 2 && strcmp(argv[1], "--write-full-database") == 0) {
        WriteDatabase(DB_CAPACITY, DB_NODE_STRIDE);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--write-dense-database") == 0) {
        WriteDatabase(DENSE_RECORDS, DB_NODE_USED);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestova-bench-XXXXXX";
    if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) {
        perror("private directory");
        return 1;
    }
    workDir = pattern;
    atexit(RemoveWorkDir);
    pShowDbMessage = ShowNothing;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
