// libFuzzer target over the store: each input (see fuzz_input.h) becomes a
// real Data.txt in a private directory, which is opened and loaded, gets the
// input's appends and is closed. A small reference of the store's rules,
// written apart from the store, predicts the records, the statuses and every
// byte of the file afterwards; any difference aborts.
//
// The view is mapped between inaccessible pages and the slack of its last
// page is poisoned, so any touch outside the 1,000,000 bytes is reported by
// the sanitizer or faults, instead of reading whatever the page holds.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database.h"
#include "fuzz_input.h"

// ---- The mapping, fenced -------------------------------------------------

extern "C" void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
extern "C" int __real_munmap(void* addr, size_t length);

static unsigned char* pFenceBase;
static size_t fenceSize;
static unsigned char* pFencedView;

static size_t PageSize()
{
    return size_t(sysconf(_SC_PAGESIZE));
}

// The store's mmap of the database lands here (the target links with
// --wrap=mmap). Anything else goes straight through.
extern "C" void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    if (fd < 0 || length != DB_MAP_SIZE || addr != nullptr || pFencedView)
        return __real_mmap(addr, length, prot, flags, fd, offset);
    const size_t page = PageSize();
    const size_t mapped = (length + page - 1) / page * page;
    const size_t total = page + mapped + page;
    void* pBase =
        __real_mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pBase == MAP_FAILED)
        return MAP_FAILED;
    unsigned char* base = static_cast<unsigned char*>(pBase);
    void* pView = __real_mmap(base + page, length, prot, flags | MAP_FIXED, fd, offset);
    if (pView == MAP_FAILED) {
        __real_munmap(base, total);
        return MAP_FAILED;
    }
    pFenceBase = base;
    fenceSize = total;
    pFencedView = base + page;
    ASAN_POISON_MEMORY_REGION(pFencedView + length, mapped - length);
    return pView;
}

extern "C" int __wrap_munmap(void* addr, size_t length)
{
    if (!pFencedView || addr != pFencedView)
        return __real_munmap(addr, length);
    if (length != DB_MAP_SIZE) {
        fprintf(stderr, "the store unmapped %zu bytes of its view\n", length);
        abort();
    }
    ASAN_UNPOISON_MEMORY_REGION(pFenceBase, fenceSize);
    const int result = __real_munmap(pFenceBase, fenceSize);
    pFenceBase = nullptr;
    pFencedView = nullptr;
    return result;
}

// ---- Reporting -------------------------------------------------------------

// The private directory goes on a normal exit and on a failed check. A
// sanitizer report or a timeout ends the process with neither, so each start
// also clears the directories of runs that are no longer alive.
static std::string workDir;

static void RemoveWorkDir()
{
    if (workDir.empty())
        return;
    unlink((workDir + "/" + DB_FILE_NAME).c_str());
    rmdir(workDir.c_str());
    workDir.clear();
}

static const FuzzCase* pCurrentCase;

[[noreturn]] static void Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("store fuzz: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    if (pCurrentCase) {
        fprintf(stderr, "  file of %zu bytes, %zu append(s)\n", pCurrentCase->file.size(),
                pCurrentCase->appends.size());
        for (const FuzzAppend& append : pCurrentCase->appends)
            fprintf(stderr, "  append \"%s\" / \"%s\"\n", append.commonName.c_str(),
                    append.scientificName.c_str());
    }
    RemoveWorkDir();
    abort();
}

// ---- The reference -------------------------------------------------------

typedef std::pair<std::string, std::string> Record;

// The writes of one append, in the steps a kill could fall between: the new
// node whole, the last node's inUse, its link, and on the first append
// firstNode. An append that must write nothing has no steps.
struct AppendPlan {
    DbStatus status = DB_OK;
    int steps = 0;
    uint64_t last = 0;
    uint64_t node = 0;
    std::string commonName;
    std::string scientificName;
};

struct Expectation {
    std::vector<unsigned char> file; // every byte after the close
    bool headerRewritten = false;    // bytes 12..76 then hold some identification text
    std::vector<Record> records;     // delivered by the load, in order
    DbStatus openStatus = DB_OK;
    std::vector<AppendPlan> plans; // one per append, in order
};

static uint32_t Get32(const std::vector<unsigned char>& file, uint64_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

static void Put32(std::vector<unsigned char>& file, uint64_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = (unsigned char)(value >> (8 * i));
}

static bool NodeInside(uint64_t node)
{
    return node >= 77 && node + 136 <= 1000000;
}

// A link that is not 0 leads to a node at least one node further on.
static bool LinkInside(uint64_t node, uint32_t link)
{
    return link >= 136 && NodeInside(node + link);
}

static std::string FieldText(const std::vector<unsigned char>& file, uint64_t at)
{
    size_t length = 0;
    while (length < 63 && file[at + length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(&file[at]), length);
}

static void PutName(std::vector<unsigned char>& file, uint64_t at, const std::string& name)
{
    const std::string stored = name.substr(0, std::min<size_t>(strlen(name.c_str()), 63));
    memcpy(&file[at], stored.c_str(), stored.size() + 1);
}

static bool FindLast(const std::vector<unsigned char>& file, uint64_t node, uint64_t* pLast)
{
    for (uint32_t link; (link = Get32(file, node + 4)) != 0; node += link) {
        if (!LinkInside(node, link))
            return false;
    }
    *pLast = node;
    return true;
}

static void ExpectOpen(Expectation& e)
{
    std::vector<unsigned char>& file = e.file;
    const uint32_t magic = Get32(file, 0);
    if (magic != DB_MAGIC) {
        if (magic != 0)
            e.openStatus = DB_CORRUPT;
        Put32(file, 0, DB_MAGIC);
        Put32(file, 4, 77);
        Put32(file, 8, 0);
        e.headerRewritten = true;
        return;
    }
    uint64_t node = Get32(file, 8);
    if (node == 0)
        return;
    if (!NodeInside(node) || Get32(file, node) != 1) {
        e.openStatus = DB_CORRUPT;
        return;
    }
    for (;;) {
        const uint32_t link = Get32(file, node + 4);
        if (link != 0) {
            if (!LinkInside(node, link)) {
                e.openStatus = DB_CORRUPT;
                return;
            }
            node += link;
        }
        e.records.push_back(Record(FieldText(file, node + 8), FieldText(file, node + 72)));
        if (Get32(file, node + 4) == 0)
            return;
    }
}

static void ApplyAppendStep(std::vector<unsigned char>& file, const AppendPlan& plan, int step)
{
    switch (step) {
    case 1:
        PutName(file, plan.node + 72, plan.scientificName);
        PutName(file, plan.node + 8, plan.commonName);
        Put32(file, plan.node, 1);
        Put32(file, plan.node + 4, 0);
        break;
    case 2:
        Put32(file, plan.last, 1);
        break;
    case 3:
        Put32(file, plan.last + 4, 16528);
        break;
    case 4:
        Put32(file, 8, 77);
        break;
    }
}

static void ExpectAppend(Expectation& e, const FuzzAppend& append)
{
    std::vector<unsigned char>& file = e.file;
    AppendPlan plan;
    plan.commonName = append.commonName;
    plan.scientificName = append.scientificName;
    const uint64_t head = Get32(file, 8);
    uint64_t last = 77;
    if (head == 0) {
        // A chain left at 77 under a header that says empty is continued only
        // when it is sound; otherwise a new one starts over it.
        if (Get32(file, 77) != 1 || !FindLast(file, 77, &last))
            last = 77;
    } else if (!NodeInside(head) || Get32(file, head) != 1 || !FindLast(file, head, &last)) {
        plan.status = DB_CORRUPT;
        e.plans.push_back(plan);
        return;
    }
    if (!NodeInside(last + 16528)) {
        plan.status = DB_FULL;
        e.plans.push_back(plan);
        return;
    }
    plan.steps = head == 0 ? 4 : 3;
    plan.last = last;
    plan.node = last + 16528;
    for (int step = 1; step <= plan.steps; ++step)
        ApplyAppendStep(file, plan, step);
    e.plans.push_back(plan);
}

// ---- What the store does -------------------------------------------------

static std::vector<Record> delivered;

static void CheckedSink(const char* commonName, const char* scientificName, void* context)
{
    if (context != &delivered)
        Fail("record %zu delivered with a context that is not the caller's", delivered.size() + 1);
    if (strnlen(commonName, DB_NAME_SIZE) == DB_NAME_SIZE ||
        strnlen(scientificName, DB_NAME_SIZE) == DB_NAME_SIZE)
        Fail("record %zu delivered with a name of 64 bytes or more", delivered.size() + 1);
    delivered.push_back(Record(commonName, scientificName));
}

// Each step of an append is checked as it happens: the bytes the append may
// write must then hold exactly what the steps so far wrote, which is what a
// process killed at that moment would leave in the file. (A write anywhere
// else shows in the comparison of the whole file at the end.)
static const AppendPlan* pStepPlan;
static int stepsSeen;
static std::vector<unsigned char> stepImage;

static void CompareRange(int step, uint64_t from, uint64_t length)
{
    for (uint64_t i = from; i < from + length; ++i) {
        if (pDbView[i] != stepImage[i])
            Fail("after append step %d, byte %llu is 0x%02x, expected 0x%02x", step,
                 (unsigned long long)i, pDbView[i], stepImage[i]);
    }
}

static void CheckAppendStep(const unsigned char* image, int step)
{
    if (image != pDbView)
        Fail("append step %d reported on bytes that are not the view", step);
    if (!pStepPlan)
        Fail("append step %d reported outside an append", step);
    if (step != stepsSeen + 1 || step > pStepPlan->steps)
        Fail("append step %d came after step %d of %d", step, stepsSeen, pStepPlan->steps);
    stepsSeen = step;
    ApplyAppendStep(stepImage, *pStepPlan, step);
    CompareRange(step, DB_HEADER_FIRST_NODE, 4);
    CompareRange(step, pStepPlan->last, 8);
    CompareRange(step, pStepPlan->node, DB_NODE_USED);
}

// Written sparsely: blocks of zeros stay holes, which read as zeros to the
// mapping just the same and cost neither writing nor memory.
static void WriteWholeFile(const std::vector<unsigned char>& bytes)
{
    static const unsigned char zeros[4096] = {};
    const int fd = open(DB_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ftruncate(fd, off_t(bytes.size())) != 0)
        Fail("cannot create %s", DB_FILE_NAME);
    for (size_t block = 0; block < bytes.size(); block += sizeof zeros) {
        const size_t length = std::min(sizeof zeros, bytes.size() - block);
        if (memcmp(bytes.data() + block, zeros, length) == 0)
            continue;
        if (pwrite(fd, bytes.data() + block, length, off_t(block)) != ssize_t(length))
            Fail("cannot write %s", DB_FILE_NAME);
    }
    close(fd);
}

static void ReadWholeFile(std::vector<unsigned char>* pBytes)
{
    const int fd = open(DB_FILE_NAME, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        Fail("cannot reopen %s", DB_FILE_NAME);
    pBytes->resize(size_t(st.st_size));
    size_t done = 0;
    while (done < pBytes->size()) {
        const ssize_t n = read(fd, pBytes->data() + done, pBytes->size() - done);
        if (n <= 0)
            Fail("cannot read %s", DB_FILE_NAME);
        done += size_t(n);
    }
    close(fd);
}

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

static const char* StatusName(DbStatus status)
{
    switch (status) {
    case DB_OK:
        return "DB_OK";
    case DB_FULL:
        return "DB_FULL";
    case DB_CORRUPT:
        return "DB_CORRUPT";
    case DB_NOT_OPENED:
        return "DB_NOT_OPENED";
    }
    return "a value outside DbStatus";
}

static void CompareFile(const Expectation& e, const std::vector<unsigned char>& after)
{
    if (after.size() != e.file.size())
        Fail("file is %zu bytes long, expected %zu", after.size(), e.file.size());
    // Compared in bulk first: a byte loop over a megabyte, instrumented for
    // the fuzzer, would cost more than the store's whole run.
    const size_t skipFrom = e.headerRewritten ? DB_HEADER_ID_TEXT : 0;
    const size_t skipTo = e.headerRewritten ? DB_HEADER_SIZE : 0;
    if (memcmp(after.data(), e.file.data(), skipFrom) != 0 ||
        memcmp(after.data() + skipTo, e.file.data() + skipTo, after.size() - skipTo) != 0) {
        for (size_t i = 0; i < after.size(); ++i) {
            if ((i < skipFrom || i >= skipTo) && after[i] != e.file[i])
                Fail("byte %zu is 0x%02x, expected 0x%02x", i, after[i], e.file[i]);
        }
    }
    if (!e.headerRewritten)
        return;
    // The identification text is the store's own: only its shape is known.
    const unsigned char* idText = after.data() + DB_HEADER_ID_TEXT;
    const void* pNul = memchr(idText, 0, DB_ID_TEXT_SIZE - 1);
    if (!pNul)
        Fail("identification text without a NUL in its first 64 bytes");
    for (size_t i = size_t((const unsigned char*)pNul - after.data()) + 1; i < DB_HEADER_SIZE;
         ++i) {
        if (after[i] != e.file[i])
            Fail("header byte %zu past the identification text changed", i);
    }
}

// ---- libFuzzer entry points ------------------------------------------------

// The target works in a private directory of its own, so every path that
// libFuzzer takes from the command line is made absolute first, and crash
// inputs go to the directory it was started in unless told otherwise.
static void AnchorPathArguments(int* pArgc, char*** pArgv, const std::string& startDir)
{
    static const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                            "-merge_control_file=", "-features_dir="};
    static std::vector<std::string> args;
    static std::vector<char*> argv;
    auto anchored = [&](const std::string& path) {
        return path.empty() || path[0] == '/' ? path : startDir + "/" + path;
    };
    bool artifactPrefix = false;
    args.assign(*pArgv, *pArgv + *pArgc);
    for (size_t i = 1; i < args.size(); ++i) {
        std::string& arg = args[i];
        if (arg[0] != '-') {
            arg = anchored(arg);
            continue;
        }
        for (const char* flag : pathFlags) {
            const size_t length = strlen(flag);
            if (arg.compare(0, length, flag) == 0)
                arg = flag + anchored(arg.substr(length));
        }
        artifactPrefix = artifactPrefix || arg.compare(0, 17, "-artifact_prefix=") == 0;
    }
    if (!artifactPrefix)
        args.push_back("-artifact_prefix=" + startDir + "/");
    argv.clear();
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    *pArgc = int(args.size());
    *pArgv = argv.data();
}

static const char WORK_DIR_PREFIX[] = "kestova-fuzz-";

static void RemoveDeadRunsDirs(const std::string& tmp)
{
    DIR* pDir = opendir(tmp.c_str());
    if (!pDir)
        return;
    while (const dirent* pEntry = readdir(pDir)) {
        const char* name = pEntry->d_name;
        if (strncmp(name, WORK_DIR_PREFIX, sizeof WORK_DIR_PREFIX - 1) != 0)
            continue;
        const long pid = strtol(name + sizeof WORK_DIR_PREFIX - 1, nullptr, 10);
        if (pid <= 0 || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string dir = tmp + "/" + name;
        unlink((dir + "/" + DB_FILE_NAME).c_str());
        rmdir(dir.c_str());
    }
    closedir(pDir);
}

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    char startDir[4096];
    if (!getcwd(startDir, sizeof startDir)) {
        perror("store fuzz: current directory");
        abort();
    }
    AnchorPathArguments(pArgc, pArgv, startDir);
    const char* tmp = getenv("TMPDIR");
    const std::string tmpDir = tmp && *tmp ? tmp : "/tmp";
    RemoveDeadRunsDirs(tmpDir);
    std::string pattern =
        tmpDir + "/" + WORK_DIR_PREFIX + std::to_string(long(getpid())) + "-XXXXXX";
    if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) {
        perror("store fuzz: private directory");
        abort();
    }
    workDir = pattern;
    atexit(RemoveWorkDir);
    pAppendStepHook = CheckAppendStep;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzCase input;
    static Expectation expected;
    static std::vector<unsigned char> after;

    DecodeFuzzInput(data, size, &input);
    pCurrentCase = &input;

    expected.file = input.file;
    if (expected.file.size() < DB_MAP_SIZE)
        expected.file.resize(DB_MAP_SIZE, 0);
    expected.headerRewritten = false;
    expected.records.clear();
    expected.openStatus = DB_OK;
    expected.plans.clear();
    ExpectOpen(expected);
    stepImage = expected.file;
    for (const FuzzAppend& append : input.appends)
        ExpectAppend(expected, append);

    WriteWholeFile(input.file);
    delivered.clear();
    const DbStatus opened = OpenDatabase(CheckedSink, &delivered);
    if (opened != expected.openStatus)
        Fail("the open returned %s, expected %s", StatusName(opened),
             StatusName(expected.openStatus));
    if (!pDbView)
        Fail("the open did not map the file");
    if (pDbView != pFencedView)
        Fail("the view was not mapped through mmap");
    CompareRecords(expected);
    for (size_t i = 0; i < input.appends.size(); ++i) {
        const FuzzAppend& append = input.appends[i];
        pStepPlan = &expected.plans[i];
        stepsSeen = 0;
        const DbStatus stored =
            AppendRecord(append.commonName.c_str(), append.scientificName.c_str());
        if (stored != pStepPlan->status)
            Fail("append %zu returned %s, expected %s", i + 1, StatusName(stored),
                 StatusName(pStepPlan->status));
        if (stepsSeen != pStepPlan->steps)
            Fail("append %zu ended after %d of its %d steps", i + 1, stepsSeen, pStepPlan->steps);
    }
    pStepPlan = nullptr;
    CloseDatabase();
    if (pDbView || pFencedView)
        Fail("the close left the view mapped");

    ReadWholeFile(&after);
    CompareFile(expected, after);
    pCurrentCase = nullptr;
    return 0;
}
