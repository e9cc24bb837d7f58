/*
 * Checks that registering a property name gives it one stable index, and that the index leads back
 * to the name. Register wraps the default construction and Init that the tests share. The registry
 * lives for the whole process and other code may have filled it already, so tests of new names
 * compare against an index they have just obtained instead of fixed numbers.
 */
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Tests/Runtime/Shaders/StaticRegistrations.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
FastPropertyName Register(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property;
}

// Registered during static initialization, whose order across translation units is unspecified, so
// either this unit or the other may be the first to register the name.
const FastPropertyName kMainTex = Register("_MainTex");
const FastPropertyName kColor = Register("_Color");

TEST(FastPropertyName, StaticRegistrationsOfOneNameFromSeveralUnitsAgree)
{
    EXPECT_TRUE(kMainTex.IsValid());
    EXPECT_EQ(kMainTex, kOtherUnitMainTex);
    EXPECT_NE(kMainTex, kColor);
    EXPECT_STREQ(kMainTex.GetName(), "_MainTex");
    EXPECT_STREQ(kColor.GetName(), "_Color");
}

TEST(FastPropertyName, NewNamesGetTheNextIndicesInOrderOfFirstRegistration)
{
    const FastPropertyName first = Register("_FirstNew");
    const char* const names[] = {"_SecondNew", "_ThirdNew", "_FirstNew",
                                 "_firstnew",  "_FIRSTNEW", "_SecondNew"};
    // Offsets from the index of _FirstNew. Its repeat in third place gives 0 and uses up no index,
    // so _firstnew, a new name because case counts, gets 3 rather than 4.
    const int expected[] = {1, 2, 0, 3, 4, 1};
    for (size_t i = 0; i < std::size(names); ++i)
    {
        SCOPED_TRACE(names[i]);
        const FastPropertyName property = Register(names[i]);
        EXPECT_EQ(property.index, first.index + expected[i]);
        EXPECT_STREQ(property.GetName(), names[i]);
    }
}

TEST(FastPropertyName, RegisteringANameAgainKeepsItsIndex)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Register("_MainTex"), kMainTex);
    EXPECT_EQ(Register("_MainTex" + std::string()).index, kMainTex.index);
}

TEST(FastPropertyName, IndicesWithoutANameReadNoninit)
{
    const FastPropertyName last = Register("_LastRegistered");
    FastPropertyName property;
    EXPECT_EQ(property.index, -1);
    EXPECT_FALSE(property.IsValid());
    // The index just past the last registration is the nearest one without a name, so it catches
    // an off-by-one in the upper bound.
    for (int index : {-1, -7, last.index + 1, 1 << 30})
    {
        property.index = index;
        EXPECT_STREQ(property.GetName(), "<noninit>") << index;
    }
}

// The loading thread registers names while the main thread does.
TEST(FastPropertyName, ThreadsRegisteringAtOnceGetOneDenseNumbering)
{
    const int kNamesPerThread = 2000;
    auto nameOf = [](int thread, int i)
    {
        // Every third name is shared by both threads.
        return i % 3 == 0 ? "_Shared" + std::to_string(i)
                          : "_Thread" + std::to_string(thread) + "_" + std::to_string(i);
    };
    // Each thread appends only to its own vector, so the results need no lock; they are read after
    // both joins.
    std::vector<FastPropertyName> results[2];
    auto work = [&](int thread)
    {
        for (int i = 0; i < kNamesPerThread; ++i)
        {
            results[thread].push_back(Register(nameOf(thread, i)));
            EXPECT_STREQ(kMainTex.GetName(), "_MainTex");
        }
    };
    // The names registered before and after the threads bracket their range. Of 2000 names per
    // thread 667 are shared and 1333 are its own, so 3333 distinct names lie between the two.
    const int before = Register("_BeforeThreads").index;
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    const int after = Register("_AfterThreads").index;

    std::map<std::string, int> indexByName;
    std::set<int> indices;
    for (int thread = 0; thread < 2; ++thread)
        for (int i = 0; i < kNamesPerThread; ++i)
        {
            const std::string name = nameOf(thread, i);
            const FastPropertyName property = results[thread][i];
            // emplace keeps an existing entry, so for a shared name the second thread's index is
            // compared with the first thread's.
            auto [entry, inserted] = indexByName.emplace(name, property.index);
            EXPECT_EQ(entry->second, property.index) << name;
            EXPECT_EQ(property.GetName(), name);
            indices.insert(property.index);
        }
    // Each distinct name got its own index, and nothing was skipped.
    EXPECT_EQ(indices.size(), indexByName.size());
    EXPECT_EQ(*indices.begin(), before + 1);
    EXPECT_EQ(*indices.rbegin(), before + static_cast<int>(indexByName.size()));
    EXPECT_EQ(after, before + static_cast<int>(indexByName.size()) + 1);
}
} // namespace
