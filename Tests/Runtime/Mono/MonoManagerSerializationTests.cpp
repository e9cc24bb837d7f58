// The script manager's stored data and its table of runtime scripts; no
// script runtime is needed for either.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace serializetest;

namespace
{
// Checks what the script manager writes, what it reads back, and how its table of runtime scripts
// answers lookups. The fixture starts the object model and makes one manager. Scripts made through
// the fixture, and the extra managers that tests read into, go into one list, which TearDown
// destroys before the manager itself. The storage tests build the expected or old bytes by hand
// with StreamBytes and read them into new managers. The lookup test works on the live table and
// uses the dirty flag to see whether a call changed it.
MonoScript* NewScript(const char* className)
{
    auto* script = NewObject<MonoScript>();
    script->SetScriptClassName(className);
    return script;
}

class MonoManagerSerialization : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<MonoManager, MonoScript>();
        manager = NewObject<MonoManager>();
    }
    void TearDown() override
    {
        for (Object* object : created)
            DestroyObjectNoLock(object);
        DestroyObjectNoLock(manager);
    }
    // The list owns the script from here on. A test that destroys a script itself must also take
    // it out of the list, or TearDown destroys it a second time.
    MonoScript* Script(const char* className)
    {
        created.push_back(NewScript(className));
        return static_cast<MonoScript*>(created.back());
    }

    MonoManager* manager = nullptr;
    std::vector<Object*> created;
};

TEST_F(MonoManagerSerialization, ScriptsAndAssemblyNamesReadBackInBothByteOrders)
{
    MonoScript* first = Script("Player");
    MonoScript* second = Script("Enemy");
    manager->RegisterRuntimeScript(second);
    manager->RegisterRuntimeScript(first);
    manager->SetAssemblyNames({"MivraEngine.dll", "MivraEditor.dll", "Assembly-CSharp.dll"});

    const TypeTree tree = GenerateTypeTree(*manager);
    EXPECT_EQ(tree.m_Version, 2);
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_Scripts");
    EXPECT_EQ(tree.m_Children.front().m_Type, "set");
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_AssemblyNames");

    // A memory stream stores a reference as its instance ID and 0; the set
    // keeps instance-ID order.
    const int low = std::min(first->GetInstanceID(), second->GetInstanceID());
    const int high = std::max(first->GetInstanceID(), second->GetInstanceID());
    // The layout is a count and the references, then a count and the strings, in the order of the
    // tree's two children. Only the byte order depends on the argument, so one description serves
    // the write check and both reads.
    auto storedBytes = [&](bool swapped)
    {
        return StreamBytes(swapped)
            .S32(2)
            .Reference(low)
            .Reference(high)
            .S32(3)
            .String("MivraEngine.dll")
            .String("MivraEditor.dll")
            .String("Assembly-CSharp.dll")
            .Bytes();
    };
    EXPECT_EQ(WriteObject(*manager), storedBytes(false));

    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        // A new manager for each byte order, so nothing from an earlier pass can make a failed
        // read look right.
        auto* read = NewObject<MonoManager>();
        created.push_back(read);
        const bool ok = swapped
                            ? ReadObject<StreamReadSwappedTransfer>(*read, storedBytes(true), kSwapEndianess)
                            : ReadObject<StreamReadTransfer>(*read, storedBytes(false));
        ASSERT_TRUE(ok);
        EXPECT_EQ(read->GetAssemblyNames(), manager->GetAssemblyNames());
        // This compares pointers, not names: the stored references must lead back to the same two
        // live scripts.
        EXPECT_EQ(read->GetAllRuntimeScripts(), (std::set<MonoScript*>{first, second}));
    }
}

TEST_F(MonoManagerSerialization, FirstVersionDataMergesTheCustomAssemblies)
{
    // The first layout: no engine library name of its own, and a set of
    // further assemblies after the names.
    TypeTree oldTree = GenerateTypeTree(*manager);
    oldTree.m_Version = 1;
    // The copy brings along the nodes below the names, so the added set holds strings too and only
    // its own name and type need changing.
    TypeTree customDlls = oldTree.m_Children.back();
    customDlls.m_Name = "m_CustomDlls";
    customDlls.m_Type = "set";
    oldTree.m_Children.push_back(customDlls);

    struct Case
    {
        std::vector<std::string> names;
        std::vector<std::string> customDlls;
        std::vector<std::string> expected;
    };
    // With two or more old names, the first becomes the engine library, the second becomes empty
    // and the rest stay: Old, Editor, Game gives engine, empty, Game. Custom assemblies are then
    // appended unless already listed, so Game is not repeated. A single name stays as it is, and
    // with no names the custom ones stand alone.
    const Case cases[] = {
        {{"N1", "N2"}, {"N2", "N3"}, {"MivraEngine.dll", "", "N2", "N3"}},
        {{"N1"}, {"N2", "N3"}, {"N1", "N2", "N3"}},
        {{}, {"N1"}, {"N1"}},
        {{"Old.dll", "Editor.dll", "Game.dll"}, {"Game.dll"}, {"MivraEngine.dll", "", "Game.dll"}},
    };
    for (const Case& c : cases)
    {
        StreamBytes data;
        // The leading 0 is an empty script set. The two string lists follow in the order of the
        // old tree's children.
        data.S32(0).S32(static_cast<SInt32>(c.names.size()));
        for (const std::string& name : c.names)
            data.String(name);
        data.S32(static_cast<SInt32>(c.customDlls.size()));
        for (const std::string& name : c.customDlls)
            data.String(name);

        auto* read = NewObject<MonoManager>();
        created.push_back(read);
        ASSERT_TRUE(ReadObjectTolerantly(*read, oldTree, data.Bytes()));
        EXPECT_EQ(read->GetAssemblyNames(), c.expected);
    }
}

TEST_F(MonoManagerSerialization, RuntimeScriptLookupsDropScriptsThatAreGone)
{
    MonoScript* player = Script("Player");
    MonoScript* enemy = Script("Enemy");
    MonoScript* enemyCopy = Script("Enemy");

    manager->ClearDirty();
    manager->RegisterRuntimeScript(nullptr);
    EXPECT_FALSE(manager->IsDirty());
    manager->RegisterRuntimeScript(player);
    EXPECT_TRUE(manager->IsDirty());
    manager->ClearDirty();
    manager->RegisterRuntimeScript(player);
    EXPECT_FALSE(manager->IsDirty()) << "a script registered twice";
    manager->RegisterRuntimeScript(enemyCopy);
    manager->RegisterRuntimeScript(enemy);

    // Instance-ID order decides between two scripts of one class name.
    EXPECT_EQ(manager->FindRuntimeScript("Enemy"),
              enemy->GetInstanceID() < enemyCopy->GetInstanceID() ? enemy : enemyCopy);
    EXPECT_EQ(manager->FindRuntimeScript("Player"), player);
    // One letter short and one letter long: only the whole class name matches.
    EXPECT_EQ(manager->FindRuntimeScript("Playe"), nullptr);
    EXPECT_EQ(manager->FindRuntimeScript("PlayerX"), nullptr);

    manager->ClearDirty();
    // The manager is not told to unregister the script, so its table still refers to an object
    // that is gone.
    DestroyObjectNoLock(player);
    created.erase(std::find(created.begin(), created.end(), player));
    // The lookup itself drops the dead entry, which is why a mere query leaves the manager dirty.
    EXPECT_EQ(manager->FindRuntimeScript("Player"), nullptr);
    EXPECT_TRUE(manager->IsDirty()) << "the lost reference is erased";
    EXPECT_EQ(manager->GetAllRuntimeScripts(), (std::set<MonoScript*>{enemy, enemyCopy}));
    // Without a bound class no script matches a class.
    EXPECT_EQ(manager->FindRuntimeScriptForClass(reinterpret_cast<MonoClass*>(0x10)), nullptr);
}
} // namespace
