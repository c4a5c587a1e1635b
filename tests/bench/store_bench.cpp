// Benchmarks of the store, each beside a baseline that maps the same file
// and walks the same bytes with nothing of the store's checks: the ratio of
// the two is the price of the store's own logic. Runs in a private
// directory of its own, where it writes the files it measures; the adds
// that flush to the disk work in a folder beside the executable, since the
// system's temporary folder may live in memory.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "database.h"
#include "db_image.h"
#include "file_bytes.h"
#include "image.h"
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
    // The walk and the writes alone, as the baseline makes them: what the
    // session's flushes add is AddFlushed's to measure, against its floor.
    for (auto _ : state) {
        if (AppendImageRecord(pDbView, "Rose", "Rosa canina") != DB_OK)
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

// ---- Adds that reach the disk ------------------------------------------------

std::filesystem::path gDiskFolder;
const long kPage = sysconf(_SC_PAGESIZE);

// A file of `bytes` in the disk folder, mapped shared.
struct DiskFile {
    int fd = -1;
    unsigned char* view = nullptr;

    explicit DiskFile(const image::Bytes& bytes)
    {
        const std::string path = (gDiskFolder / "Data.txt").string();
        WriteFileBytes(path, bytes);
        fd = open(path.c_str(), O_RDWR);
        void* pView = mmap(nullptr, image::MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        view = pView == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pView);
    }
    ~DiskFile()
    {
        if (view)
            munmap(view, image::MAP_SIZE);
        if (fd >= 0)
            close(fd);
    }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
};

// The flush the program's session makes on POSIX: msync of the pages that
// hold the range, waiting for the disk.
bool SyncPages(void* context, uint32_t offset, uint32_t length)
{
    unsigned char* view = static_cast<unsigned char*>(context);
    const uint64_t from = offset - offset % uint64_t(kPage);
    return msync(view + from, uint64_t(offset) + length - from, MS_SYNC) == 0;
}

// The floor of an add: one page made dirty and flushed, then another.
__attribute__((noinline)) void TwoPageFlushes(unsigned char* view, uint64_t first, uint64_t second)
{
    view[first] ^= 1;
    SyncPages(view, uint32_t(first), 1);
    view[second] ^= 1;
    SyncPages(view, uint32_t(second), 1);
}

image::Records Named(uint32_t records)
{
    image::Records named;
    for (uint32_t k = 1; k <= records; ++k)
        named.emplace_back("Common plant " + std::to_string(k),
                           "Plantae scientifica " + std::to_string(k));
    return named;
}

void CountAdd(benchmark::State& state)
{
    state.counters["records/s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// Flushed adds behind the last of the records `bytes` holds, each taken
// back by clearing the link at `lastLink` to it.
void TimeFlushedAdds(benchmark::State& state, const image::Bytes& bytes, uint64_t lastLink)
{
    DiskFile file(bytes);
    const DbFlusher flusher = {SyncPages, file.view};
    for (auto _ : state) {
        if (AppendImageRecord(file.view, "Rose", "Rosa canina", &flusher) != DB_OK)
            state.SkipWithError("the add did not succeed");
        Write32(file.view + lastLink, 0);
    }
    CountAdd(state);
}

// The 60th record on 59.
void AddFlushed_store(benchmark::State& state)
{
    TimeFlushedAdds(state, image::MakeDatabase(Named(59)), NODE_59_LINK);
}

void AddFlushed_baseline(benchmark::State& state)
{
    DiskFile file(image::MakeDatabase(Named(59)));
    for (auto _ : state)
        TwoPageFlushes(file.view, image::RecordAt(60), NODE_59_LINK);
    CountAdd(state);
}

// An add to a full file of the program's layout, which makes room first:
// the bytes it writes are put back, and made durable, outside the timing.
void AddMakingRoom_store(benchmark::State& state)
{
    const image::Bytes full = image::MakeDatabase(Named(image::CAPACITY));
    DiskFile file(full);
    const DbFlusher flusher = {SyncPages, file.view};
    const uint64_t copiesEnd = image::HEAD + uint64_t(image::NODE_USED) * (image::CAPACITY + 1);
    const uint64_t node = copiesEnd - image::NODE_USED + image::STRIDE;
    for (auto _ : state) {
        if (AppendImageRecord(file.view, "Rose", "Rosa canina", &flusher) != DB_OK)
            state.SkipWithError("the add did not succeed");
        state.PauseTiming();
        memcpy(file.view, full.data(), copiesEnd);
        memcpy(file.view + node, full.data() + node, image::NODE_USED);
        msync(file.view, image::MAP_SIZE, MS_SYNC);
        state.ResumeTiming();
    }
    CountAdd(state);
}

// Its floor: the copies' pages flushed, then three single pages.
void AddMakingRoom_baseline(benchmark::State& state)
{
    DiskFile file(image::MakeDatabase(Named(image::CAPACITY)));
    const uint64_t copiesEnd = image::HEAD + uint64_t(image::NODE_USED) * (image::CAPACITY + 1);
    for (auto _ : state) {
        for (uint64_t at = image::HEAD + image::NODE_USED; at < copiesEnd; at += uint64_t(kPage))
            file.view[at] ^= 1;
        SyncPages(file.view, image::HEAD + image::NODE_USED, uint32_t(copiesEnd - image::HEAD));
        file.view[image::HEAD + image::LINK] ^= 1;
        SyncPages(file.view, image::HEAD + image::LINK, 4);
        TwoPageFlushes(file.view, copiesEnd - image::NODE_USED + image::STRIDE,
                       copiesEnd - image::NODE_USED + image::LINK);
    }
    CountAdd(state);
}

// The 7,001st record on 7,000 packed ones, 16,528 bytes behind the last.
const uint64_t NODE_7000_LINK = image::RecordAt(7000, image::HEAD, image::NODE_USED) + image::LINK;

void Add7000_store(benchmark::State& state)
{
    TimeFlushedAdds(state, image::MakeDatabase(Named(7000), image::HEAD, image::NODE_USED),
                    NODE_7000_LINK);
}

void Add7000_baseline(benchmark::State& state)
{
    DiskFile file(image::MakeDatabase(Named(7000), image::HEAD, image::NODE_USED));
    for (auto _ : state)
        TwoPageFlushes(file.view, NODE_7000_LINK - image::LINK + image::STRIDE, NODE_7000_LINK);
    CountAdd(state);
}

BENCHMARK(Load60_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(Load60_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadDense7351_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadDense7351_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(Append59_store)->Unit(benchmark::kNanosecond);
BENCHMARK(Append59_baseline)->Unit(benchmark::kNanosecond);
BENCHMARK(AddFlushed_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddFlushed_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddMakingRoom_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddMakingRoom_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(Add7000_store)->Unit(benchmark::kMicrosecond);
BENCHMARK(Add7000_baseline)->Unit(benchmark::kMicrosecond);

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
    std::error_code ignored;
    gDiskFolder = std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path()) /
                  ("disk-" + std::to_string(getpid()));
    std::filesystem::create_directory(gDiskFolder);
    const TempFolder folder("bench", TempFolder::ENTER);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(gDiskFolder, ignored);
    benchmark::Shutdown();
    return 0;
}
