// Control-ID lists: the same requests in the next GUI pass get the same IDs,
// one counter serves every list, and the lists stop growing once the passes
// repeat.

#include "Runtime/GUI/GUIGlobalState.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

namespace
{
enum class Operation
{
    kRequest,
    kReset,
    kSkip,
};

// IDs count from 1 for the first ID a case hands out.
struct Step
{
    Operation operation;
    // The hint of a request, the ID of a skip.
    int argument;
    // The answer of a request.
    int id;
    // The list's position expected after the step, which is the number of entries already passed.
    int position;
};

// The steps run after kFirstPass, so each case starts at position 0 of a list holding IDs 1, 2 and
// 3.
struct IDListCase
{
    const char* name;
    std::vector<Step> steps;
};

// Hints 5, 5, 7 on a fresh list, then a new pass.
const std::vector<Step> kFirstPass = {
    {Operation::kRequest, 5, 1, 1},
    {Operation::kRequest, 5, 2, 2},
    {Operation::kRequest, 7, 3, 3},
    {Operation::kReset, 0, 0, 0},
};

// A request takes the first entry with its hint at or after the position and moves just past it,
// or else appends. A skip stops in front of its entry, so skipping to ID 2 leaves position 1 and
// the next request for hint 5 gets ID 2, not 1.
TEST(IDList, RequestsResetsAndSkips)
{
    const IDListCase cases[] = {
        {"the same requests get the same IDs",
         {{Operation::kRequest, 5, 1, 1}, {Operation::kRequest, 5, 2, 2}, {Operation::kRequest, 7, 3, 3}}},
        {"a request past every match appends",
         {{Operation::kRequest, 7, 3, 3},
          {Operation::kRequest, 5, 4, 4},
          {Operation::kReset, 0, 0, 0},
          {Operation::kRequest, 5, 1, 1},
          {Operation::kRequest, 7, 3, 3},
          {Operation::kRequest, 5, 4, 4}}},
        {"a skip makes the next request match the skipped-to entry",
         {{Operation::kSkip, 2, 0, 1}, {Operation::kRequest, 5, 2, 2}}},
        {"a skip to an ID no entry holds changes nothing",
         {{Operation::kRequest, 5, 1, 1}, {Operation::kSkip, 99, 0, 1}, {Operation::kRequest, 7, 3, 3}}},
        {"a skip looks only forward",
         {{Operation::kRequest, 7, 3, 3}, {Operation::kSkip, 1, 0, 3}, {Operation::kRequest, 5, 4, 4}}},
        {"an unknown hint appends at the end",
         {{Operation::kRequest, 9, 4, 4}, {Operation::kReset, 0, 0, 0}, {Operation::kRequest, 9, 4, 4}}},
    };
    for (const IDListCase& idCase : cases)
    {
        SCOPED_TRACE(idCase.name);
        // The counter is global and other tests advance it, so expected IDs are relative to its
        // value before the list's first request.
        const int base = GetGUIGlobalState().nextControlID - 1;
        IDList list;
        std::vector<Step> steps = kFirstPass;
        steps.insert(steps.end(), idCase.steps.begin(), idCase.steps.end());
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Step& step = steps[i];
            if (step.operation == Operation::kRequest)
                EXPECT_EQ(list.CalculateNextFromHintList(step.argument), base + step.id);
            else if (step.operation == Operation::kSkip)
                list.SkipToControlID(base + step.argument);
            else
                list.ResetIdx();
            EXPECT_EQ(list.position, step.position);
        }
    }
}

TEST(IDList, OneCounterServesEveryListAndAnEntryWithoutIDGetsANewOne)
{
    GUIGlobalState& state = GetGUIGlobalState();
    const int first = state.nextControlID;
    IDList a;
    IDList b;
    EXPECT_EQ(a.CalculateNextFromHintList(5), first);
    EXPECT_EQ(b.CalculateNextFromHintList(5), first + 1);
    // This list belongs to the global state, and the entry added here stays in it after the test.
    EXPECT_EQ(state.inGameWindowsIDList.CalculateNextFromHintList(5), first + 2);
    EXPECT_EQ(state.nextControlID, first + 3);

    // An ID of 0 marks an entry without one. Its hint still matches, but the request passes it by
    // and appends a second entry with a new ID.
    a.entries.front().controlID = 0;
    a.ResetIdx();
    EXPECT_EQ(a.CalculateNextFromHintList(5), first + 3);
    EXPECT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.position, 2);
}

TEST(IDList, TheCounterStartsOverAtOneInsteadOfOverflowing)
{
    GUIGlobalState& state = GetGUIGlobalState();
    const int saved = state.nextControlID;
    state.nextControlID = std::numeric_limits<std::int32_t>::max();
    IDList list;
    EXPECT_EQ(list.CalculateNextFromHintList(5), std::numeric_limits<std::int32_t>::max());
    // The count resumes at 1 and not 0, since 0 stands for no ID.
    EXPECT_EQ(list.CalculateNextFromHintList(5), 1);
    // The counter is shared, so it is put back for later tests. The checks above use EXPECT, which
    // lets this line run even when one fails.
    state.nextControlID = saved;
}

// Six kinds of pass take turns on one list. Once each has run, its requests find their entries in
// order and nothing is appended: by first match the list ends at 13 entries, below the 16 requests
// in total.
TEST(IDList, PassesThatVaryStopGrowingTheListOnceEachHasRunAndKeepTheirIDs)
{
    const std::vector<std::vector<int>> passes = {{5, 5, 7}, {7, 5},       {1, 2, 3, 1},
                                                  {},        {3, 3, 3, 3}, {2, 7, 5}};
    // The upper bound is the size the list would have if no pass could reuse an entry of another.
    std::size_t total = 0;
    for (const std::vector<int>& pass : passes)
        total += pass.size();

    IDList list;
    std::map<std::size_t, std::vector<int>> firstIDs;
    for (int event = 0; event < 100000; ++event)
    {
        const std::size_t which = static_cast<std::size_t>(event) % passes.size();
        list.ResetIdx();
        std::vector<int> ids;
        for (int hint : passes[which])
            ids.push_back(list.CalculateNextFromHintList(hint));
        // The first pass of each kind records its IDs.
        const auto seen = firstIDs.emplace(which, ids).first;
        // ASSERT ends the test at the first mismatch instead of reporting thousands that follow
        // from it.
        ASSERT_EQ(ids, seen->second) << "event " << event;
    }
    EXPECT_LE(list.entries.size(), total);
}
} // namespace
