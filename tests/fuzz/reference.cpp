// The fuzz reference: what the image layer must report and write, predicted
// from the file's bytes alone.
#include "reference.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

bool Blank(const Bytes& file, uint64_t node)
{
    for (uint64_t i = node; i < node + NODE_USED; ++i)
        if (file[i] != 0)
            return false;
    return true;
}

// The links followed from `node`, which lies inside: the record nodes
// reached, in order (the start itself only where its link is 0), and the
// node the walk ended on. A blank node at the end is no record.
struct Walked {
    bool sound = true;
    std::vector<uint64_t> records;
    uint64_t end = 0; // the last record node (or the start); the bad link's node
};

Walked Walk(const Bytes& file, uint64_t node)
{
    Walked w;
    for (;;) {
        const uint32_t link = Get32(file, node + LINK);
        if (link != 0) {
            if (!LinkInside(node, link)) {
                w.sound = false;
                w.end = node;
                return w;
            }
            if (Blank(file, node + link)) {
                w.end = node;
                return w;
            }
            node += link;
        }
        w.records.push_back(node);
        if (Get32(file, node + LINK) == 0) {
            w.end = node;
            return w;
        }
    }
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
    const uint64_t node = Get32(file, FIRST_NODE);
    if (node == 0)
        return;
    if (!NodeInside(node) || Get32(file, node + IN_USE) != 1) {
        e.loadStatus = DB_CORRUPT;
        return;
    }
    const Walked w = Walk(file, node);
    for (const uint64_t record : w.records)
        e.records.emplace_back(GetName(file, record + COMMON_NAME),
                               GetName(file, record + SCIENTIFIC_NAME));
    if (!w.sound)
        e.loadStatus = DB_CORRUPT;
}

void PredictInitialise(Expectation* pExpectation)
{
    Expectation& e = *pExpectation;
    if (Get32(e.file, MAGIC_FIELD) == MAGIC)
        return;
    PutHeader(e.file, 0);
    e.headerRewritten = true;
}

static const AppendPlan& Refuse(Expectation* pExpectation, AppendPlan* pPlan, DbStatus status)
{
    pPlan->status = status;
    pPlan->steps.clear();
    pExpectation->plans.push_back(*pPlan);
    return pExpectation->plans.back();
}

const AppendPlan& PredictAppend(Expectation* pExpectation, const FuzzAppend& append)
{
    Expectation& e = *pExpectation;
    AppendPlan plan;
    plan.commonName = append.commonName;
    plan.scientificName = append.scientificName;
    const Bytes& file = e.file;
    const uint64_t firstNode = Get32(file, FIRST_NODE);
    const uint64_t head = firstNode == 0 ? HEAD : firstNode;
    uint64_t last = HEAD;
    if (firstNode == 0) {
        // Behind a header that says empty: the links from 77 decide, and a
        // link of 0 there means no record whatever the head's inUse.
        if (Get32(file, HEAD + LINK) != 0) {
            const Walked w = Walk(file, HEAD);
            if (!w.records.empty() && !w.sound)
                return Refuse(pExpectation, &plan, DB_OLD_CHAIN_DAMAGED);
            if (!w.records.empty())
                last = w.end;
        }
        plan.continuedUnderEmpty = last != HEAD;
    } else {
        if (!NodeInside(head) || Get32(file, head + IN_USE) != 1)
            return Refuse(pExpectation, &plan, DB_CORRUPT);
        const Walked w = Walk(file, head);
        if (!w.sound)
            return Refuse(pExpectation, &plan, DB_CORRUPT);
        last = w.end;
    }

    if (NodeInside(last + STRIDE)) {
        plan.node = last + STRIDE;
    } else {
        // Room: the nodes after the packed front, copied right behind it.
        uint64_t front = head;
        while (front != last && Get32(file, front + LINK) == NODE_USED)
            front += NODE_USED;
        for (uint64_t node = front; node != last;) {
            node += Get32(file, node + LINK);
            plan.moved.push_back(node);
        }
        if (!plan.moved.empty() && front + NODE_USED * (plan.moved.size() + 1) > plan.moved[0])
            return Refuse(pExpectation, &plan, DB_FULL_LAYOUT);
        plan.front = front;
        const uint64_t packedLast = front + NODE_USED * plan.moved.size();
        plan.node = NodeInside(packedLast + STRIDE)      ? packedLast + STRIDE
                    : NodeInside(packedLast + NODE_USED) ? packedLast + NODE_USED
                                                         : 0;
        if (plan.node == 0)
            return Refuse(pExpectation, &plan, DB_FULL);
    }

    if (!plan.moved.empty()) {
        plan.steps = {STEP_ROOM_COPIED, STEP_ROOM_PUBLISHED};
        last = plan.front + NODE_USED * plan.moved.size();
    } else if (Get32(file, last + LINK) != 0) {
        plan.steps = {STEP_UNFINISHED_CUT};
    }
    plan.steps.insert(plan.steps.end(), {STEP_NODE_FILLED, STEP_LAST_IN_USE, STEP_LINKED});
    if (firstNode == 0)
        plan.steps.push_back(STEP_HEADER_SET);
    plan.headInUse = firstNode == 0 && last != HEAD;
    plan.last = last;
    // What the append met: for the copies, the copy's inUse.
    const uint64_t lastBefore = plan.moved.empty() ? last : plan.moved.back();
    plan.lastWasInUse = Get32(file, lastBefore + IN_USE) == 1;
    for (uint64_t i = plan.node; i < plan.node + NODE_USED && !plan.targetHeldBytes; ++i)
        plan.targetHeldBytes = file[i] != 0;
    e.plans.push_back(plan);
    return e.plans.back();
}
