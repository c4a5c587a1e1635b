// libFuzzer target over plantdb's formats: arbitrary bytes into each import
// reader in each code page and encoding, and arbitrary stored names listed
// in each format and imported back. Each input starts with three bytes that
// choose (see the seeds that make_plantdb_corpus writes):
//   byte 0: the format (modulo 3: plain, CSV, JSON)
//   byte 1: the code page (modulo the number of code pages the build knows)
//   byte 2: bits 0-1 the encoding asked for (auto, UTF-8, UTF-16, ANSI);
//           bit 2 set: the rest is stored names, not an input;
//           bit 3 set: CSV without a header row
// Any difference aborts: a reader that takes more than a record can need, a
// name that is not UTF-8, records that change when written out and read
// again, or stored names that import gives back otherwise without a
// refusal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage/codepage.h"
#include "database.h"
#include "formats/formats.h"
#include "codepage/field_text.h"
#include "codepage/utf8.h"

static const unsigned CANDIDATE_CODE_PAGES[] = {1252, 65001, 28591, 874,  932,  936,  949,  950,
                                                1250, 1251,  1253,  1254, 1255, 1256, 1257, 1258};

// The records a reader read; `refused` where it stopped with a message.
struct ReadOutcome {
    std::vector<ParsedRecord> records;
    bool refused;
    std::string why;
};

// At most this many records are read from one input: enough for every
// path, and it bounds the work of an input of many small records.
static const size_t RECORDS_READ = 200;

[[noreturn]] static void Fail(const std::string& what, const std::string& detail)
{
    fprintf(stderr, "plantdb fuzz: %s\n  %s\n", what.c_str(), detail.c_str());
    abort();
}

static ReadOutcome ReadAll(const ListFormat& format, const std::string& input,
                           InputEncoding encoding, unsigned codePage, bool noHeader = false)
{
    ReadOutcome outcome = {{}, false, ""};
    // fmemopen refuses an empty buffer; a file of no bytes is read through
    // a buffer of one that the stream is told is empty.
    static char empty[1];
    FILE* stream = input.empty() ? fmemopen(empty, 1, "rb")
                                 : fmemopen((void*)input.data(), input.size(), "rb");
    if (!stream)
        Fail("fmemopen failed", "");
    if (input.empty())
        fgetc(stream);
    std::unique_ptr<InputReader> reader(new InputReader);
    StartInput(reader.get(), stream, encoding, codePage);
    ParseState state;
    state.noHeader = noHeader;
    uint64_t lastLine = 0;
    const size_t nameLimit = format.read == PLAIN_FORMAT.read ? RECORD_TEXT_LIMIT : NAME_TEXT_LIMIT;
    while (outcome.records.size() < RECORDS_READ) {
        ParsedRecord record;
        std::string error;
        const ParseResult result = format.read(reader.get(), &state, &record, &error);
        if (reader->stop != STOP_NONE) {
            outcome.refused = true;
            outcome.why = reader->stop == STOP_MIXED ? "mixed" : reader->refusal;
            break;
        }
        if (result == PARSE_END)
            break;
        if (result == PARSE_ERROR) {
            if (error.rfind("line ", 0) != 0)
                Fail("a refusal that names no line", error);
            outcome.refused = true;
            outcome.why = error;
            break;
        }
        if (record.line < lastLine)
            Fail("records out of line order", std::to_string(record.line));
        lastLine = record.line;
        for (const std::string* pName : {&record.commonName, &record.scientificName}) {
            if (pName->size() > nameLimit)
                Fail("a name longer than the reader's limit", std::to_string(pName->size()));
            if (!IsUtf8(*pName))
                Fail("a name read that is not UTF-8", *pName);
        }
        outcome.records.push_back(record);
    }
    fclose(stream);
    return outcome;
}

// A parsed name as list would hand it to a format: its characters as UTF-8
// in code page 65001, and the bytes it gives as stored kept as bytes.
static ListedName ListedFromParsed(const std::string& text, const std::vector<StoredByte>& stored)
{
    ListedName name;
    name.exact = stored.empty();
    size_t next = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at <= text.size();) {
        for (; next < stored.size() && stored[next].at == at; next++) {
            NameCharacter character = {NO_CHARACTER,      false, name.text.size(), 0,
                                       name.bytes.size(), 1};
            AppendUtf8(0xFFFD, &name.text);
            character.textSize = name.text.size() - character.textAt;
            name.bytes.push_back(char(stored[next].byte));
            name.characters.push_back(character);
        }
        if (at == text.size())
            break;
        uint32_t c = 0;
        size_t skip = 1;
        const size_t length = DecodeUtf8(p + at, text.size() - at, &c, &skip);
        const NameCharacter character = {c,     true, name.text.size(), length, name.bytes.size(),
                                         length};
        name.text.append(text, at, length);
        name.bytes.append(text, at, length);
        name.characters.push_back(character);
        at += length;
    }
    return name;
}

static std::string Written(const ListFormat& format, const std::vector<ListedName>& names)
{
    std::string text;
    format.start(false, &text);
    for (size_t i = 0; i + 1 < names.size(); i += 2)
        format.record(uint32_t(i / 2 + 1), names[i], names[i + 1], &text);
    format.end(uint32_t(names.size() / 2), &text);
    return text;
}

// A name's text with the bytes it gives as stored put in their places: what
// code page 65001 stores of it. A C1 control listed as its stored bytes
// comes back as those bytes, the same name in other words.
static std::string Merged(const std::string& text, const std::vector<StoredByte>& stored)
{
    std::string bytes;
    size_t next = 0;
    for (size_t at = 0; at <= text.size(); at++) {
        for (; next < stored.size() && stored[next].at == at; next++)
            bytes.push_back(char(stored[next].byte));
        if (at < text.size())
            bytes.push_back(text[at]);
    }
    return bytes;
}

static bool SameRecord(const ParsedRecord& a, const ParsedRecord& b)
{
    return Merged(a.commonName, a.commonStored) == Merged(b.commonName, b.commonStored) &&
           Merged(a.scientificName, a.scientificStored) ==
               Merged(b.scientificName, b.scientificStored);
}

// Whatever a reader took whole, written out in its format and read back as
// UTF-8, gives the same records. A NUL byte has no place in CSV, and no
// record holding one is ever stored, so such inputs stop at the first read.
static void CheckRewrite(const ListFormat& format, const ReadOutcome& first)
{
    std::vector<ListedName> names;
    for (const ParsedRecord& record : first.records) {
        if (format.read == CSV_FORMAT.read &&
            (record.commonName.find('\0') != std::string::npos ||
             record.scientificName.find('\0') != std::string::npos))
            return;
        names.push_back(ListedFromParsed(record.commonName, record.commonStored));
        names.push_back(ListedFromParsed(record.scientificName, record.scientificStored));
    }
    const std::string text = Written(format, names);
    const ReadOutcome again = ReadAll(format, text, ENCODING_UTF8, UTF8_CODE_PAGE);
    if (again.refused)
        Fail(std::string(format.name) + " refuses what it wrote", again.why + "\n  " + text);
    if (again.records.size() != first.records.size())
        Fail(std::string(format.name) + " reads back another number of records", text);
    for (size_t i = 0; i < again.records.size(); i++)
        if (!SameRecord(again.records[i], first.records[i]))
            Fail(std::string(format.name) + " reads back another record", text);
}

// Stored names of any bytes, listed and imported back: the same bytes, or
// a refusal, either by list (a name a format cannot carry is reported, with
// an exit code of its own) or by import.
static void CheckStoredNames(const ListFormat& format, unsigned codePage, const uint8_t* data,
                             size_t size)
{
    std::vector<std::string> stored;
    std::vector<ListedName> names;
    bool reported = false;
    for (size_t at = 0; at < size && names.size() < 16;) {
        const size_t length = std::min<size_t>(data[at] % DB_NAME_SIZE, size - at - 1);
        unsigned char field[DB_NAME_SIZE] = {};
        memcpy(field, data + at + 1, length);
        at += 1 + length;
        names.push_back(NameText(field, 0, codePage));
        stored.push_back(names.back().bytes);
        reported = reported || (!names.back().exact && !format.keepsBytes);
    }
    if (names.size() % 2)
        names.pop_back();
    if (reported)
        return;
    const std::string text = Written(format, names);
    const ReadOutcome back = ReadAll(format, text, ENCODING_AUTO, codePage);
    if (back.refused)
        return;
    if (back.records.size() * 2 != names.size())
        Fail(std::string(format.name) + ": another number of records imported", text);
    for (size_t i = 0; i < back.records.size(); i++) {
        const ParsedRecord& record = back.records[i];
        const struct {
            const std::string& name;
            const std::vector<StoredByte>& bytes;
        } both[] = {{record.commonName, record.commonStored},
                    {record.scientificName, record.scientificStored}};
        for (int which = 0; which < 2; which++) {
            std::string bytes, why;
            if (!StorableName(codePage, both[which].name, both[which].bytes, &bytes, &why))
                continue; // refused, with a reason
            if (bytes != stored[i * 2 + which])
                Fail(std::string(format.name) + " in code page " + std::to_string(codePage) +
                         ": a name comes back as other bytes",
                     text);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<unsigned> codePages;
    if (codePages.empty())
        for (const unsigned codePage : CANDIDATE_CODE_PAGES)
            if (CodePageSupported(codePage))
                codePages.push_back(codePage);
    if (size < 3)
        return 0;
    const ListFormat& format = *FORMATS[data[0] % 3];
    const unsigned codePage = codePages[data[1] % codePages.size()];
    const InputEncoding encoding = InputEncoding(data[2] & 3);
    if (data[2] & 4) {
        CheckStoredNames(format, codePage, data + 3, size - 3);
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
    const bool noHeader = format.read == CSV_FORMAT.read && (data[2] & 8) != 0;
    const ReadOutcome first = ReadAll(format, input, encoding, codePage, noHeader);
    if (!first.refused && first.records.size() < RECORDS_READ)
        CheckRewrite(format, first);
    return 0;
}
