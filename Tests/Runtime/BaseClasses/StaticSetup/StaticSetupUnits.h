#pragma once
// Test support: translation units whose static set-up registers messages,
// property names and keywords and builds a pooled container, each recording
// itself so that a test can see the order in which the units were set up.

#include "Runtime/Allocator/MemoryPoolAllocator.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"

#include <map>
#include <string>
#include <vector>

using PooledIntMap = std::map<int, int, std::less<int>, MemoryPoolAllocator<std::pair<const int, int>>>;

struct UnitRegistrations
{
    std::string name;
    const MessageIdentifier* ownMessage;
    const MessageIdentifier* sharedMessage;
    std::string ownPropertyName;
    FastPropertyName ownProperty;
    FastPropertyName sharedProperty;
    int ownKeyword;
    int builtinKeyword;
    PooledIntMap* pooledMap;
    // Attaches the unit's stand-in classes to the all-classes table.
    void (*attachClasses)();
};

// In the order the units were set up.
inline std::vector<UnitRegistrations>& RecordedUnits()
{
    static std::vector<UnitRegistrations> units;
    return units;
}

// Run from a unit's static set-up, after its messages and container.
inline int RecordUnit(const char* name, const MessageIdentifier& ownMessage,
                      const MessageIdentifier& sharedMessage, PooledIntMap& pooledMap,
                      void (*attachClasses)())
{
    UnitRegistrations unit{name, &ownMessage, &sharedMessage, std::string("_LinkOrder") + name, {}, {}, -1,
                           -1,   &pooledMap,  attachClasses};
    unit.ownProperty.Init(unit.ownPropertyName.c_str());
    unit.sharedProperty.Init("_MainTex");
    unit.ownKeyword = GetShaderKeywordIndex(std::string("LINK_ORDER_") + name);
    unit.builtinKeyword = GetShaderKeywordIndex("SPOT");
    RecordedUnits().push_back(unit);
    return static_cast<int>(RecordedUnits().size());
}

// The message every unit defines, in agreement.
#define MIVRA_DEFINE_SHARED_LINK_ORDER_MESSAGE(variable)                                                     \
    MessageIdentifier variable("OnLinkOrderShared", kMsgScriptMethods, kMsgParamInt)
