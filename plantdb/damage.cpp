// The walk of a database image with the program's own chain code, and the
// words for each kind of damage it meets.
#include "damage.h"
#include "output.h"
#include "plantdb.h"

// Turns one walk of a database image into a filled Survey. SurveyImage starts it afresh and, where
// the magic matches, hands WalkChain a SurveyWalk as context, through which VisitNode counts
// records, checks their names and passes them to the caller's visitor. The way the walk ended is
// judged afterwards, so name damage stands before chain damage in the list. PrintDamage then
// writes the list in that order.
struct SurveyWalk {
    Survey* pSurvey;
    const unsigned char* image;
    RecordVisitor visit;
    void* context;
};

// Keeps the list and the status in step: codes 5, 3 and 4 in turn leave status 3. The sound value
// is tested by itself, so the first damage replaces it whatever its number.
static void AddDamage(Survey* pSurvey, int code, const std::string& text)
{
    if (pSurvey->status == PLANTDB_EXIT_SOUND || code < pSurvey->status)
        pSurvey->status = code;
    pSurvey->damage.push_back({code, text});
}

// Records count from 1, which leaves 0 free to mean the head node: NodeText(2, 600) gives "record
// 2 at offset 600".
static std::string NodeText(uint32_t record, uint32_t node)
{
    const std::string offset = "at offset " + std::to_string(node);
    if (record == 0)
        return "the head node " + offset;
    return "record " + std::to_string(record) + " " + offset;
}

static void CheckNameField(SurveyWalk* pWalk, uint32_t field, const char* which)
{
    if (NameFieldTerminated(pWalk->image, field))
        return;
    AddDamage(pWalk->pSurvey, PLANTDB_EXIT_NAME_UNTERMINATED,
              std::string("the ") + which + " of record " +
                  std::to_string(pWalk->pSurvey->records) + " at offset " + std::to_string(field) +
                  " has no NUL within its " + std::to_string(DB_NAME_SIZE) + " bytes");
}

static void VisitNode(const unsigned char* image, uint32_t node, void* context)
{
    SurveyWalk* pWalk = static_cast<SurveyWalk*>(context);
    // Counted before the name checks, because CheckNameField takes the record's number from this
    // count.
    pWalk->pSurvey->records++;
    CheckNameField(pWalk, node + DB_NODE_COMMON_NAME, "common name");
    CheckNameField(pWalk, node + DB_NODE_SCIENTIFIC_NAME, "scientific name");
    // A null visitor makes this a survey only. A record with a damaged name is still handed on, so
    // a visitor cannot rely on a NUL within the field.
    if (pWalk->visit)
        pWalk->visit(image, node, pWalk->pSurvey->records, pWalk->context);
}

static void AddBadMagic(Survey* pSurvey, const unsigned char* image)
{
    char bytes[16];
    snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X", image[0], image[1], image[2], image[3]);
    AddDamage(pSurvey, PLANTDB_EXIT_BAD_MAGIC,
              std::string("bad magic ") + bytes + " (neither zero nor \"tseK\")");
}

static void AddWalkEnd(Survey* pSurvey, const unsigned char* image, uint32_t faultNode)
{
    const uint32_t head = ReadDbU32(image, DB_HEADER_FIRST_NODE);
    switch (pSurvey->end) {
    case WALK_EMPTY:
    case WALK_DONE:
        break;
    case WALK_HEAD_OUTSIDE:
        // The offset is only printed here; nothing is read at a head outside the region.
        AddDamage(pSurvey, PLANTDB_EXIT_BAD_HEAD, NodeText(0, head) + " lies outside the region");
        break;
    case WALK_HEAD_NOT_IN_USE:
        AddDamage(pSurvey, PLANTDB_EXIT_BAD_HEAD,
                  NodeText(0, head) + " is not in use (inUse " +
                      std::to_string(ReadDbU32(image, head + DB_NODE_IN_USE)) + ")");
        break;
    case WALK_LINK_OUTSIDE: {
        // A link shorter than a node points into the node itself; the walk
        // refuses it like one that leaves the region, but it is not the same
        // damage to someone reading the bytes.
        const uint32_t link = ReadDbU32(image, faultNode + DB_NODE_LINK);
        // The count stands at the last record visited, which gives the refused node its number.
        const std::string node = NodeText(pSurvey->records, faultNode);
        // Both branches report the same code and differ only in words; a link of exactly
        // DB_NODE_USED does not overlap.
        if (link < DB_NODE_USED)
            AddDamage(pSurvey, PLANTDB_EXIT_LINK_OUTSIDE,
                      node + " has a link that overlaps its node (link " + std::to_string(link) +
                          " < " + std::to_string(DB_NODE_USED) + ")");
        else
            AddDamage(pSurvey, PLANTDB_EXIT_LINK_OUTSIDE,
                      node + " links outside the region (link " + std::to_string(link) + ")");
        break;
    }
    }
}

void SurveyImage(const unsigned char* image, RecordVisitor visit, void* context, Survey* pSurvey)
{
    *pSurvey = {ReadDbU32(image, DB_HEADER_MAGIC), WALK_EMPTY, 0, {}, PLANTDB_EXIT_SOUND};
    // A magic of zero takes neither branch: no records, no damage, and a sound status. Any other
    // wrong magic is damage, and its chain is not walked.
    if (pSurvey->magic == DB_MAGIC) {
        SurveyWalk walk = {pSurvey, image, visit, context};
        uint32_t faultNode = 0;
        pSurvey->end = WalkChain(image, VisitNode, &walk, &faultNode);
        AddWalkEnd(pSurvey, image, faultNode);
    } else if (pSurvey->magic != 0) {
        AddBadMagic(pSurvey, image);
    }
}

void PrintDamage(const Survey& survey, const std::string& fileText, FILE* err)
{
    for (const Damage& damage : survey.damage)
        PrintError(err, fileText + ": corrupt: " + damage.text);
}
