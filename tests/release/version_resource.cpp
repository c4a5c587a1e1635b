// Reads an executable's version resource back as Explorer's Properties do,
// through the system's version API, and holds it to the project's version.
//   version_resource EXE VERSION FILE_NAME
// Exit 0 when every field is as expected; otherwise each wrong field is
// named on stderr and the exit code is 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Checks one executable in two passes over a single block of memory: first the binary version
// numbers and flags, then the text strings. main loads the whole resource into that block, and
// each later query yields a pointer into it, so the block has to outlive the checks. A mismatch
// goes through Fail, which prints and counts it without stopping, so one run names several wrong
// fields. Only bad arguments or a resource that cannot be loaded end the run early.
static int failures = 0;

static void Fail(const std::string& message)
{
    fprintf(stderr, "FAIL: %s\n", message.c_str());
    failures++;
}

// MAJOR.MINOR.PATCH, each a number below 65536.
static bool ParseVersion(const char* text, unsigned parts[3])
{
    const char* p = text;
    for (int i = 0; i < 3; i++) {
        char* end = nullptr;
        const unsigned long value = strtoul(p, &end, 10);
        if (end == p || value > 65535 || *end != (i < 2 ? '.' : '\0'))
            return false;
        parts[i] = unsigned(value);
        p = end + 1;
    }
    return true;
}

static std::string StringValue(std::vector<char>& block, const char* translation, const char* name)
{
    const std::string path = std::string("\\StringFileInfo\\") + translation + "\\" + name;
    char* value = nullptr;
    UINT length = 0;
    // The value found lies inside block and is copied out, cut at its NUL or at the reported
    // length, whichever comes first. A missing string comes back empty, so callers report it like
    // an empty one.
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        !value)
        return std::string();
    return std::string(value, strnlen(value, length));
}

static void ExpectString(std::vector<char>& block, const char* translation, const char* name,
                         const std::string& expected)
{
    const std::string found = StringValue(block, translation, name);
    if (found != expected)
        Fail(std::string(name) + " is \"" + found + "\", not \"" + expected + "\"");
}

static void ExpectContains(std::vector<char>& block, const char* translation, const char* name,
                           const char* part)
{
    const std::string found = StringValue(block, translation, name);
    if (found.find(part) == std::string::npos)
        Fail(std::string(name) + " \"" + found + "\" does not name \"" + part + "\"");
}

int main(int argc, char** argv)
{
    unsigned version[3];
    // The count is tested first, so argv[2] is read only when it was given. Wrong usage exits with
    // 2, apart from the 1 of a failed check.
    if (argc != 4 || !ParseVersion(argv[2], version)) {
        fprintf(stderr, "usage: version_resource EXE MAJOR.MINOR.PATCH FILE_NAME\n");
        return 2;
    }
    const char* exe = argv[1];
    const std::string versionText = argv[2];

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(exe, &ignored);
    if (size == 0) {
        fprintf(stderr, "FAIL: %s has no version resource (error %lu)\n", exe, GetLastError());
        return 1;
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(exe, 0, size, block.data())) {
        fprintf(stderr, "FAIL: cannot read the version resource of %s\n", exe);
        return 1;
    }

    // The numbers Windows compares, and shows as "File version".
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    // The length is compared before the signature is read, so a short or absent block is never
    // looked into.
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength) ||
        !fixed || fixedLength < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD) {
        Fail("no fixed file information");
    } else {
        // Two 16-bit parts share each DWORD: 1.2.3 gives high 0x00010002 and low 0x00030000. The
        // low half of low stays 0, so a fourth part other than 0 is a mismatch.
        const DWORD high = (version[0] << 16) | version[1];
        const DWORD low = version[2] << 16;
        if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low)
            Fail("file version is " + std::to_string(fixed->dwFileVersionMS >> 16) + "." +
                 std::to_string(fixed->dwFileVersionMS & 0xFFFF) + "." +
                 std::to_string(fixed->dwFileVersionLS >> 16) + "." +
                 std::to_string(fixed->dwFileVersionLS & 0xFFFF) + ", not " + versionText + ".0");
        if (fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low)
            Fail("product version differs from " + versionText + ".0");
        if (fixed->dwFileType != VFT_APP)
            Fail("file type is not an application");
        // A flag counts only where the mask marks its bit as valid.
        if (fixed->dwFileFlags & fixed->dwFileFlagsMask & (VS_FF_DEBUG | VS_FF_PRERELEASE))
            Fail("marked as a debug or pre-release build");
    }

    // The strings are looked up by the language and code page the
    // resource lists first, as the Properties dialog does.
    struct Translation {
        // The order of these two fields matters, since the struct is laid directly over the
        // resource's bytes.
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    UINT translationsLength = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &translationsLength) ||
        !translations || translationsLength < sizeof *translations) {
        Fail("no translation listed");
    } else {
        char translation[9];
        // Two WORDs of four hex digits each and a NUL fill the nine bytes: 0x0409 and 0x04b0 give
        // "040904b0".
        snprintf(translation, sizeof translation, "%04x%04x", translations[0].language,
                 translations[0].codePage);
        ExpectString(block, translation, "ProductName", "Kestova");
        // The strings carry three parts, without the ".0" of the binary version.
        ExpectString(block, translation, "FileVersion", versionText);
        ExpectString(block, translation, "ProductVersion", versionText);
        ExpectString(block, translation, "OriginalFilename", argv[3]);
        ExpectContains(block, translation, "LegalCopyright", "The Kestova developers");
        ExpectContains(block, translation, "LegalCopyright", "MIT License");
        // What Task Manager shows as the process's name.
        if (StringValue(block, translation, "FileDescription").find_first_not_of(" ") ==
            std::string::npos)
            Fail("FileDescription is empty");
    }

    if (failures)
        return 1;
    printf("%s: the version resource says %s\n", argv[3], versionText.c_str());
    return 0;
}
