// The shared test steps: the folder, the runs in the process and of the
// executable, and the databases written files are compared with.
#include "plantdb_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "session.h"
#include "plantdb.h"
#include "spawn.h"

namespace fs = std::filesystem;

// Before any test enters its folder: the build gives the executable's path
// relative to where the tests start.
static const fs::path gPlantDbExe =
    getenv("PLANTDB_EXE") ? fs::absolute(getenv("PLANTDB_EXE")) : fs::path();

// An empty path means PLANTDB_EXE was not set when the program started. Nothing throws then, so a
// caller has to check before it runs the executable, as RunExe does.
const fs::path& PlantDbExe()
{
    return gPlantDbExe;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The empty braces make an end-of-stream iterator. A file that did not open gives an empty
    // string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text)
{
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

static void IgnoreRecord(const char*, const char*, void*) {}

// The identification text is the program's to choose: it is taken from a
// file the program's session initialised in an empty folder.
static Bytes ProgramIdText()
{
    // OpenDatabase takes no path, so the folder has to be entered before the call for the new file
    // to land there.
    TempFolder program("program", TempFolder::ENTER);
    EXPECT_EQ(OpenDatabase(IgnoreRecord, nullptr), DB_OK);
    CloseDatabase();
    const Bytes made = ReadFileBytes(DB_FILE_NAME);
    return Bytes(made.begin() + image::ID_TEXT, made.begin() + image::HEADER_SIZE);
}

Bytes ExpectedDatabase(const Records& records, uint32_t stride)
{
    // Made on the first call and kept for the run, so later calls do not enter a folder or open a
    // session.
    static const Bytes idText = ProgramIdText();
    Bytes b = image::MakeDatabase(records, image::HEAD, stride);
    std::copy(idText.begin(), idText.end(), b.begin() + image::ID_TEXT);
    return b;
}

std::vector<std::string> FolderEntries()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string RecordsText(size_t count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::string PrefixLines(const std::string& prefix, const std::string& text)
{
    std::string prefixed;
    for (size_t at = 0; at < text.size();) {
        // For a last line without a line end find gives npos, and min turns that into the last
        // index: in "a\nb" the pieces end at 2 and 3. Empty text never enters the loop, so size()
        // - 1 cannot wrap round.
        const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        prefixed += prefix + text.substr(at, end - at);
        at = end;
    }
    return prefixed;
}

static std::string ReadStream(FILE* stream)
{
    std::string text;
    // The stream was just written and stands at its end; C also requires a reposition or flush
    // between writing and reading.
    rewind(stream);
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, got);
    fclose(stream);
    return text;
}

RunResult PlantDbTest::Run(const std::vector<std::string>& args, const std::string& input)
{
    std::vector<std::string> strings = {"plantdb"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into `strings`, which must not change from here on. argv ends in a null
    // pointer as main's does, and argc leaves it out.
    argv.reserve(strings.size() + 1);
    for (std::string& s : strings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    WriteText("run.in", input);
    FILE* in = fopen("run.in", "rb");
    FILE* out = fopen("run.out", "w+b");
    FILE* err = fopen("run.err", "w+b");
    EXPECT_TRUE(in && out && err);
    RunResult result;
    result.code = RunPlantDb(int(argv.size() - 1), argv.data(), in, out, err);
    fclose(in);
    result.out = ReadStream(out);
    result.err = ReadStream(err);
    // Removed so that FolderEntries shows what the command itself left.
    for (const char* name : {"run.in", "run.out", "run.err"})
        remove(name);
    return result;
}

RunResult PlantDbTest::RunExe(const std::vector<std::string>& args, const std::string& inPath)
{
    EXPECT_FALSE(gPlantDbExe.empty()) << "PLANTDB_EXE is not set";
    const fs::path out = folder_ / "exe.out";
    const fs::path err = folder_ / "exe.err";
    // An empty `inPath` stays empty, since joining it to the folder would name the folder itself.
    const Invocation run = {gPlantDbExe.u8string(),
                            args,
                            folder_.Path().u8string(),
                            inPath.empty() ? "" : (folder_ / inPath).u8string(),
                            out.u8string(),
                            err.u8string()};
    RunResult result;
    result.code = RunProgram(run, 120);
    result.out = ReadText(out);
    result.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}
