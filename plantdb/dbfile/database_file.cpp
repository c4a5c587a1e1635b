// A database file into memory as the program would map it, through the
// platform's file layer, and its walk with the program's own chain code,
// with the words for each kind of damage met.
#include <cerrno>
#include <cstring>

#include "dbfile/database_file.h"
#include "image.h"
#include "name_field.h"
#include "platform/files.h"

static int32_t ReadChunk(void* source, unsigned char* into, uint32_t room)
{
    FILE* file = static_cast<FILE*>(source);
    const size_t got = fread(into, 1, room, file);
    return got == 0 && ferror(file) ? -1 : int32_t(got);
}

static bool ReadImage(const char* path, const std::string& name, unsigned char* image,
                      Failure* pFailure)
{
    FileError error;
    FILE* file = OpenForReading(path, &error);
    if (!file) {
        *pFailure = {OUTCOME_NO_INPUT, "cannot open " + name + ": " + FileErrorText(error)};
        return false;
    }
    const bool read = FillImageFromFile(image, ReadChunk, file);
    const int readErrno = errno;
    fclose(file);
    if (!read) {
        *pFailure = {OUTCOME_IO_ERROR, "cannot read " + name + ": " + strerror(readErrno)};
        return false;
    }
    return true;
}

static void AddDamage(DatabaseFile* pFile, Outcome kind, const std::string& text)
{
    if (pFile->status == OUTCOME_SOUND || kind < pFile->status)
        pFile->status = kind;
    pFile->damage.push_back({kind, text});
}

static std::string NodeText(size_t record, uint32_t node)
{
    const std::string offset = "at offset " + std::to_string(node);
    if (record == 0)
        return "the head node " + offset;
    return "record " + std::to_string(record) + " " + offset;
}

// `chain` says which chain the record belongs to where it is not the one
// the header leads to.
static void CheckNameField(DatabaseFile* pFile, const std::string& chain, size_t record,
                           uint32_t field, const char* which)
{
    if (NameFieldTerminated(pFile->image.get(), field))
        return;
    AddDamage(pFile, OUTCOME_NAME_UNTERMINATED,
              chain + "the " + which + " of record " + std::to_string(record) + " at offset " +
                  std::to_string(field) + " has no NUL within its " + std::to_string(DB_NAME_SIZE) +
                  " bytes");
}

static void KeepNode(const unsigned char*, uint32_t node, void* context)
{
    static_cast<std::vector<uint32_t>*>(context)->push_back(node);
}

static void AddBadMagic(DatabaseFile* pFile)
{
    const unsigned char* image = pFile->image.get();
    char bytes[16];
    snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X", image[0], image[1], image[2], image[3]);
    AddDamage(pFile, OUTCOME_BAD_MAGIC,
              std::string("bad magic ") + bytes + " (neither zero nor \"tseK\")");
}

// "record N at offset X links outside the region (link L)", for the node
// whose link a walk refused, the record number `record` of its chain.
static std::string LinkDamageText(const unsigned char* image, size_t record, uint32_t node)
{
    // A link shorter than a node points into the node itself; the walk
    // refuses it like one that leaves the region, but it is not the same
    // damage to someone reading the bytes.
    const uint32_t link = ReadDbU32(image, node + DB_NODE_LINK);
    if (link < DB_NODE_USED)
        return NodeText(record, node) + " has a link that overlaps its node (link " +
               std::to_string(link) + " < " + std::to_string(DB_NODE_USED) + ")";
    return NodeText(record, node) + " links outside the region (link " + std::to_string(link) + ")";
}

static void AddWalkEnd(DatabaseFile* pFile, uint32_t faultNode)
{
    const unsigned char* image = pFile->image.get();
    const uint32_t head = ReadDbU32(image, DB_HEADER_FIRST_NODE);
    switch (pFile->end) {
    case WALK_EMPTY:
    case WALK_DONE:
        break;
    case WALK_HEAD_OUTSIDE:
        AddDamage(pFile, OUTCOME_BAD_HEAD, NodeText(0, head) + " lies outside the region");
        break;
    case WALK_HEAD_NOT_IN_USE:
        AddDamage(pFile, OUTCOME_BAD_HEAD,
                  NodeText(0, head) + " is not in use (inUse " +
                      std::to_string(ReadDbU32(image, head + DB_NODE_IN_USE)) + ")");
        break;
    case WALK_LINK_OUTSIDE:
        AddDamage(pFile, OUTCOME_LINK_OUTSIDE,
                  LinkDamageText(image, pFile->nodes.size(), faultNode));
        break;
    }
}

static void CheckNameFields(DatabaseFile* pFile, const std::vector<uint32_t>& nodes,
                            const std::string& chain)
{
    for (size_t i = 0; i < nodes.size(); i++) {
        CheckNameField(pFile, chain, i + 1, nodes[i] + DB_NODE_COMMON_NAME, "common name");
        CheckNameField(pFile, chain, i + 1, nodes[i] + DB_NODE_SCIENTIFIC_NAME, "scientific name");
    }
}

// The node an unfinished add left after `lastNode`, the end of a chain
// walked to WALK_DONE that holds `records` records.
static void FindUnfinishedAdd(DatabaseFile* pFile, uint32_t lastNode, size_t records)
{
    pFile->unfinishedAdd = UnfinishedAddAfter(pFile->image.get(), lastNode);
    pFile->unfinishedAfter = lastNode;
    pFile->unfinishedAfterRecord = records;
}

// Where the header leads to no chain, the chain at DB_HEADER_SIZE that the
// store's one rule finds: the program's next add follows it where it
// holds, and every record of it up to its damage can be kept.
static void FindHiddenChain(DatabaseFile* pFile)
{
    const unsigned char* image = pFile->image.get();
    uint32_t end = 0;
    pFile->hiddenEnd = WalkChainBehindHeader(image, KeepNode, &pFile->hiddenNodes, &end);
    const std::string chain = "behind " + HiddenHeaderText(*pFile) + ", ";
    CheckNameFields(pFile, pFile->hiddenNodes, chain);
    if (pFile->hiddenEnd == WALK_LINK_OUTSIDE)
        AddDamage(pFile, OUTCOME_LINK_OUTSIDE,
                  chain + LinkDamageText(image, pFile->hiddenNodes.size(), end));
    else if (pFile->hiddenEnd == WALK_DONE)
        FindUnfinishedAdd(pFile, end, pFile->hiddenNodes.size());
}

static void Survey(DatabaseFile* pFile)
{
    const unsigned char* image = pFile->image.get();
    pFile->magic = ReadDbU32(image, DB_HEADER_MAGIC);
    pFile->end = WALK_EMPTY;
    pFile->nodes.clear();
    pFile->damage.clear();
    pFile->status = OUTCOME_SOUND;
    pFile->hiddenNodes.clear();
    pFile->hiddenEnd = WALK_EMPTY;
    pFile->unfinishedAdd = 0;
    if (pFile->magic == DB_MAGIC) {
        uint32_t endNode = 0;
        pFile->end = WalkChain(image, KeepNode, &pFile->nodes, &endNode);
        CheckNameFields(pFile, pFile->nodes, "");
        AddWalkEnd(pFile, endNode);
        if (pFile->end == WALK_DONE)
            FindUnfinishedAdd(pFile, endNode, pFile->nodes.size());
    } else if (pFile->magic != 0) {
        AddBadMagic(pFile);
    }
    // A header that leads to no record: a bad magic's walk is WALK_EMPTY too.
    if (pFile->end == WALK_EMPTY || pFile->end == WALK_HEAD_OUTSIDE ||
        pFile->end == WALK_HEAD_NOT_IN_USE)
        FindHiddenChain(pFile);
}

bool ReadDatabaseFile(const char* path, const std::string& name, DatabaseFile* pFile,
                      Failure* pFailure)
{
    pFile->name = name;
    // Not zeroed first: the read fills every byte, with zeros after the end
    // of a shorter file.
    pFile->image.reset(new unsigned char[DB_MAP_SIZE]);
    if (!ReadImage(path, name, pFile->image.get(), pFailure))
        return false;
    Survey(pFile);
    return true;
}

std::string RecordCountText(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::vector<PlantRecord> KeptRecords(const DatabaseFile& file)
{
    std::vector<uint32_t> nodes = file.nodes;
    nodes.insert(nodes.end(), file.hiddenNodes.begin(), file.hiddenNodes.end());
    std::vector<PlantRecord> records(nodes.size());
    for (size_t i = 0; i < records.size(); i++) {
        CopyNameField(records[i].commonName, file.image.get(), nodes[i] + DB_NODE_COMMON_NAME);
        CopyNameField(records[i].scientificName, file.image.get(),
                      nodes[i] + DB_NODE_SCIENTIFIC_NAME);
    }
    return records;
}

std::string HiddenHeaderText(const DatabaseFile& file)
{
    if (file.magic == 0)
        return "a header that was never initialised";
    if (file.magic != DB_MAGIC)
        return "the bad magic";
    if (file.end == WALK_HEAD_OUTSIDE)
        return "a head node that lies outside the region";
    if (file.end == WALK_HEAD_NOT_IN_USE)
        return "a head node that is not in use";
    return "a rewritten header";
}

std::string HiddenChainText(const DatabaseFile& file)
{
    return file.name + ": a chain of " + RecordCountText(file.hiddenNodes.size()) + " behind " +
           HiddenHeaderText(file) +
           (file.hiddenEnd == WALK_DONE ? "" : ", as far as its links hold");
}

std::string UnfinishedAddText(const DatabaseFile& file)
{
    return file.name + ": an unfinished add: the link of " +
           NodeText(file.unfinishedAfterRecord, file.unfinishedAfter) +
           " leads to a node of zeros at offset " + std::to_string(file.unfinishedAdd) +
           ", which holds no record";
}

// True when the file's bytes up to its first NUL, as far as the first
// 4096, are text: no control character but tab and line ends.
static bool LooksLikeText(const unsigned char* image)
{
    for (uint32_t i = 0; i < 4096 && image[i] != 0; i++)
        if (image[i] < 0x20 && image[i] != '\t' && image[i] != '\n' && image[i] != '\r')
            return false;
    return true;
}

bool IsNotADatabase(const DatabaseFile& file)
{
    return file.magic != 0 && file.magic != DB_MAGIC && file.hiddenNodes.empty();
}

std::string TextFileText(const DatabaseFile& file)
{
    const unsigned char* image = file.image.get();
    if (!IsNotADatabase(file) || !LooksLikeText(image))
        return "";
    // The first line says which format it is in, as list writes them.
    // Within the image: a file as long as it may hold no NUL at all.
    const char* start = reinterpret_cast<const char*>(image);
    size_t length = 0;
    while (length < DB_MAP_SIZE && start[length] != '\0' && start[length] != '\r' &&
           start[length] != '\n')
        length++;
    const std::string firstLine(start, length);
    const size_t first = firstLine.find_first_not_of(" \t\xEF\xBB\xBF");
    const char c = first == std::string::npos ? '\0' : firstLine[first];
    const char* option = c == '[' || c == '{'                                 ? " --json"
                         : firstLine.find_first_of(",;") != std::string::npos ? " --csv"
                                                                              : "";
    return file.name + " holds text, not a database; if it is a list of plants, plantdb import" +
           option + " reads it into a new database";
}

std::string DamageLine(const DatabaseFile& file, const Damage& damage)
{
    return file.name + ": corrupt: " + damage.text;
}
