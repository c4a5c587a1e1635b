// libFuzzer target over the store: each input (see fuzz_input.h) becomes a
// real Data.txt in a private directory, which is opened and loaded, gets the
// input's appends and is closed. The reference (reference.h) predicts the
// statuses, the records and every byte of the file afterwards, and each
// step of each append as it happens; any difference aborts. The view is
// fenced (fence.h), so that a touch outside it is caught too.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "session.h"

using image::Bytes;
using image::Record;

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

static const char* StatusName(DbStatus status)
{
    switch (status) {
    case DB_OK:
        return "DB_OK";
    case DB_FULL:
        return "DB_FULL";
    case DB_CORRUPT:
        return "DB_CORRUPT";
    case DB_IN_USE:
        return "DB_IN_USE";
    case DB_READ_ONLY:
        return "DB_READ_ONLY";
    case DB_NO_ROOM:
        return "DB_NO_ROOM";
    case DB_NOT_OPENED:
        return "DB_NOT_OPENED";
    }
    return "a value outside DbStatus";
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
    delivered.emplace_back(commonName, scientificName);
}

// Each step of an append is checked as it happens: the bytes the append may
// write must then hold exactly what the steps so far wrote, which is what a
// process killed at that moment would leave in the file. (A write anywhere
// else shows in the comparison of the whole file at the end.)
static const AppendPlan* pStepPlan;
static int stepsSeen;
static Bytes stepImage;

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
    CompareRange(step, image::FIRST_NODE, 4);
    CompareRange(step, pStepPlan->last, 8);
    CompareRange(step, pStepPlan->node, image::NODE_USED);
}

// ---- The file ----------------------------------------------------------------

// Written sparsely: blocks of zeros stay holes, which read as zeros just
// the same and cost no writing; the open gives them their blocks.
static void WriteWholeFile(const Bytes& bytes)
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

static void ReadWholeFile(Bytes* pBytes)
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

static void CompareFile(const Expectation& e, const Bytes& after)
{
    if (after.size() != e.file.size())
        Fail("file is %zu bytes long, expected %zu", after.size(), e.file.size());
    // Compared in bulk first: a byte loop over a megabyte would cost more
    // than the store's whole run.
    const size_t skipFrom = e.headerRewritten ? image::ID_TEXT : 0;
    const size_t skipTo = e.headerRewritten ? image::HEADER_SIZE : 0;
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
    const unsigned char* idText = after.data() + image::ID_TEXT;
    const void* pNul = memchr(idText, 0, image::ID_TEXT_SIZE - 1);
    if (!pNul)
        Fail("identification text without a NUL in its first 64 bytes");
    for (size_t i = size_t((const unsigned char*)pNul - after.data()) + 1; i < image::HEADER_SIZE;
         ++i) {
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

static void NoteInputKind(const Bytes& before, const Expectation& e)
{
    const uint32_t head = image::Get32(before, image::FIRST_NODE);
    const size_t headKind = head == 0                ? 0
                            : head == image::HEAD    ? 1
                            : head < image::MAP_SIZE ? 2
                                                     : 3;
    size_t linkKind = 0;
    if (head + uint64_t(8) <= image::MAP_SIZE) {
        const uint32_t link = image::Get32(before, head + image::LINK);
        linkKind = link == 0 ? 0 : link == image::STRIDE ? 1 : link == image::NODE_USED ? 2 : 3;
    }
    size_t kind = size_t(e.openStatus) | headKind << 2 | linkKind << 4;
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
    static Bytes before;
    static Bytes after;

    DecodeFuzzInput(data, size, &input);
    pCurrentCase = &input;

    StartExpectation(input.file, &expected);
    before = expected.file;
    PredictOpen(&expected);
    stepImage = expected.file;
    for (const FuzzAppend& append : input.appends)
        PredictAppend(&expected, append);
    NoteInputKind(before, expected);

    WriteWholeFile(input.file);
    delivered.clear();
    const DbStatus opened = OpenDatabase(CheckedSink, &delivered);
    if (opened != expected.openStatus)
        Fail("the open returned %s, expected %s", StatusName(opened),
             StatusName(expected.openStatus));
    // As the program does once the user has been told of a bad magic.
    ResetCorruptHeader();
    if (!pDbView)
        Fail("the open did not map the file");
    if (pDbView != FencedView())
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
    if (pDbView || FencedView())
        Fail("the close left the view mapped");

    ReadWholeFile(&after);
    CompareFile(expected, after);
    pCurrentCase = nullptr;
    return 0;
}
