// The fuzz reference: what the image layer must report and write, predicted
// from the file's bytes alone.
#include "reference.h"

#include <algorithm>
#include <cstring>

using namespace image;

namespace {

bool NodeInside(uint64_t node)
{
    return node >= HEADER_SIZE && node + NODE_USED <= MAP_SIZE;
}

// A link that is not 0 leads to a node at least one node further on.
bool LinkInside(uint64_t node, uint32_t link)
{
    return link >= NODE_USED && NodeInside(node + link);
}

// Follows the links from `node`, which lies inside, to the chain's end.
bool FindLast(const Bytes& file, uint64_t node, uint64_t* pLast)
{
    for (uint32_t link; (link = Get32(file, node + LINK)) != 0; node += link) {
        if (!LinkInside(node, link))
            return false;
    }
    *pLast = node;
    return true;
}

} // namespace

void StartExpectation(Bytes* pFile, Expectation* pExpectation)
{
    Expectation& e = *pExpectation;
    e.file.swap(*pFile);
    e.file.resize(MAP_SIZE, 0);
    e.headerRewritten = false;
    e.loadStatus = DB_OK;
    e.records.clear();
    e.plans.clear();
}

void PredictLoad(Expectation* pExpectation)
{
    Expectation& e = *pExpectation;
    const Bytes& file = e.file;
    uint64_t node = Get32(file, FIRST_NODE);
    if (node == 0)
        return;
    if (!NodeInside(node) || Get32(file, node + IN_USE) != 1) {
        e.loadStatus = DB_CORRUPT;
        return;
    }
    for (;;) {
        const uint32_t link = Get32(file, node + LINK);
        if (link != 0) {
            if (!LinkInside(node, link)) {
                e.loadStatus = DB_CORRUPT;
                return;
            }
            node += link;
        }
        e.records.emplace_back(GetName(file, node + COMMON_NAME),
                               GetName(file, node + SCIENTIFIC_NAME));
        if (Get32(file, node + LINK) == 0)
            return;
    }
}

void PredictInitialise(Expectation* pExpectation)
{
    Expectation& e = *pExpectation;
    if (Get32(e.file, MAGIC_FIELD) == MAGIC)
        return;
    PutHeader(e.file, 0);
    e.headerRewritten = true;
}

const AppendPlan& PredictAppend(Expectation* pExpectation, const FuzzAppend& append)
{
    Expectation& e = *pExpectation;
    AppendPlan plan;
    plan.commonName = append.commonName;
    plan.scientificName = append.scientificName;
    const Bytes& file = e.file;
    const uint64_t head = Get32(file, FIRST_NODE);
    uint64_t last = HEAD;
    if (head == 0) {
        // A chain left at 77 under a header that says empty is continued
        // only when it is sound; otherwise a new one starts over it.
        if (Get32(file, HEAD + IN_USE) != 1 || !FindLast(file, HEAD, &last))
            last = HEAD;
        plan.continuedUnderEmpty = last != HEAD;
    } else if (!NodeInside(head) || Get32(file, head + IN_USE) != 1 ||
               !FindLast(file, head, &last)) {
        plan.status = DB_CORRUPT;
        e.plans.push_back(plan);
        return e.plans.back();
    }
    if (!NodeInside(last + STRIDE)) {
        plan.status = DB_FULL;
        e.plans.push_back(plan);
        return e.plans.back();
    }
    plan.steps = head == 0 ? 4 : 3;
    plan.last = last;
    plan.node = last + STRIDE;
    plan.lastWasInUse = Get32(file, last + IN_USE) == 1;
    for (uint64_t i = plan.node; i < plan.node + NODE_USED && !plan.targetHeldBytes; ++i)
        plan.targetHeldBytes = file[i] != 0;
    e.plans.push_back(plan);
    return e.plans.back();
}
