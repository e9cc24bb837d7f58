/*
 * Loads the GL function table through a fake lookup that records each requested name and hands
 * back a computed address. Load resets the three shared statics before it runs the loader, so a
 * test can tie a table entry to its place in the lookup order. The tests check that order, the
 * null left for a missing name, and a full overwrite on reload.
 */
#include "Runtime/GfxDevice/opengl/GLDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_LookedUp;
std::uintptr_t s_AddressBase = 0;
const char* s_MissingName = nullptr;

// The core functions grow with the device; the extension entry points are a
// fixed table of 78.
#define MIVRA_GL_COUNT(name) +1
// Each list entry expands to +1, so the sum is the list's length.
const std::size_t kCoreFunctionCount = 0 MIVRA_GL_CORE_FUNCTIONS(MIVRA_GL_COUNT);
const std::size_t kExtensionFunctionCount = 0 MIVRA_GL_EXTENSION_FUNCTIONS(MIVRA_GL_COUNT);
#undef MIVRA_GL_COUNT

// Hands out a distinct fake address per lookup, never called.
void* FakeLookup(const char* name)
{
    s_LookedUp.push_back(name);
    if (s_MissingName != nullptr && s_LookedUp.back() == s_MissingName)
        return nullptr;
    // The size is read after the push, so the first lookup yields base + 16 and the second base +
    // 32.
    return reinterpret_cast<void*>(s_AddressBase + 16 * s_LookedUp.size());
}

void Load(std::uintptr_t base, const char* missing)
{
    s_LookedUp.clear();
    s_AddressBase = base;
    s_MissingName = missing;
    LoadOpenGLExtensions(FakeLookup);
}

TEST(GLEntryPoints, LooksEveryNameUpInOrderAndLeavesAMissingOneNull)
{
    Load(0x100000, "glBindProgramARB");
    EXPECT_EQ(78u, kExtensionFunctionCount);
    ASSERT_EQ(kCoreFunctionCount + kExtensionFunctionCount, s_LookedUp.size());
    EXPECT_EQ("glGetString", s_LookedUp.front());
    EXPECT_EQ("glActiveTextureARB", s_LookedUp[kCoreFunctionCount]);
    EXPECT_EQ("glStencilOpSeparate", s_LookedUp.back());

    EXPECT_EQ(nullptr, gGL->BindProgramARB);
    EXPECT_NE(nullptr, gGL->GenProgramsARB);
    EXPECT_NE(nullptr, gGL->DeleteProgramsARB);
    EXPECT_EQ(reinterpret_cast<void*>(0x100000 + 16), reinterpret_cast<void*>(gGL->GetString));
}

TEST(GLEntryPoints, LoadingAgainOverwritesTheWholeTable)
{
    Load(0x100000, "glBindProgramARB");
    Load(0x900000, nullptr);
    EXPECT_NE(nullptr, gGL->BindProgramARB);
    EXPECT_EQ(reinterpret_cast<void*>(0x900000 + 16 * s_LookedUp.size()),
              reinterpret_cast<void*>(gGL->StencilOpSeparate));
}
} // namespace
