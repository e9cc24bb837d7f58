// Script kinds, the method table with its signature checks, and the stored
// form of a script, also that of old data.
#include "BehaviourTestSupport.h"

#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/TestSupport/LogCapture.h"

#include <mono/metadata/loader.h>

using namespace behaviourtest;

namespace
{
constexpr int kScriptErrorMode = 2052;

// Makes scripts for classes of the test game and destroys them at the end. A test must not destroy
// a script it got from MakeScript, or TearDown would do so a second time.
class MonoScriptTest : public ScriptHostTest
{
protected:
    // Only stores the names and the flag. The class is not looked up until the test calls
    // OnAfterLoad(1), so a script fresh from here has the unbound kind.
    MonoScript* MakeScript(const char* className, bool editorScript = false)
    {
        auto* script = NewObject<MonoScript>();
        script->SetScriptClassName(className);
        script->SetNamespace("MivraTests");
        script->SetAssemblyName("BehaviourTestGame.dll");
        script->SetEditorScript(editorScript);
        m_Scripts.push_back(script);
        return script;
    }
    void TearDown() override
    {
        // The scripts go before the base fixture is torn down, while what it set up still stands.
        for (MonoScript* script : m_Scripts)
            DestroyObjectLocked(script);
        ScriptHostTest::TearDown();
    }

private:
    std::vector<MonoScript*> m_Scripts;
};

// Returns the messages in the order they were logged, checking mode and object of each on the way.
// It uses EXPECT because gtest's ASSERT macros can't return from a function that has a result.
std::vector<std::string> ReportsOf(const LogCapture& capture, int instanceID)
{
    std::vector<std::string> reports;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        EXPECT_EQ(entry.mode, kScriptErrorMode) << entry.message;
        EXPECT_EQ(entry.instanceID, instanceID) << entry.message;
        reports.push_back(entry.message);
    }
    return reports;
}

// Message methods share one table with the fixed script methods and start at kFirstMessageMethod,
// so a message's slot is that base plus its ID.
int MessageEntry(const MessageIdentifier& message)
{
    return MonoBehaviour::kFirstMessageMethod + message.messageID;
}
} // namespace

TEST_F(MonoScriptTest, ClassesAreClassifiedByBaseAbstractnessAndEditorFlag)
{
    struct Case
    {
        const char* className;
        bool editorScript;
        int kind;
        bool usable;
        bool hasClass;
    };
    // Having a class and being usable are separate results. NotABehaviour and AbstractBehaviour
    // are found but refused, while NoSuchClass has no class at all. The editor flag turns Recorder
    // from a behaviour into a wrong base, but ScriptableRecorder stays usable with it and only
    // changes kind.
    const Case cases[] = {
        {"Recorder", false, kScriptBehaviour, true, true},
        {"Recorder", true, kScriptWrongBase, false, true},
        {"ScriptableRecorder", false, kScriptScriptableObject, true, true},
        {"ScriptableRecorder", true, kScriptEditorScriptableObject, true, true},
        {"NotABehaviour", false, kScriptWrongBase, false, true},
        {"AbstractBehaviour", false, kScriptAbstract, false, true},
        {"NoSuchClass", false, kScriptClassNotFound, false, false},
    };
    for (const Case& test : cases)
    {
        MonoScript* script = MakeScript(test.className, test.editorScript);
        EXPECT_EQ(script->GetScriptKind(), kScriptUnbound);
        // Read on the loading thread: the main-thread step binds nothing more.
        script->OnAfterLoad(3);
        EXPECT_EQ(script->GetScriptKind(), kScriptUnbound);
        // This is the call that binds: the kind, the class and the method table are filled from
        // here on.
        script->OnAfterLoad(1);
        EXPECT_EQ(script->GetScriptKind(), test.kind) << test.className;
        EXPECT_EQ(script->GetScriptClass() != nullptr, test.hasClass) << test.className;
        // A refused script keeps an empty method table, even when its class was found.
        EXPECT_EQ(script->GetMethodTable().empty(), !test.usable) << test.className;
        // For NoSuchClass this passes a null class, which must be answered with false.
        EXPECT_EQ(script->BindScriptClass(script->GetScriptClass()), test.usable) << test.className;
    }
}

// Each bad method costs the script only that method: it is reported once and its table entry stays
// null, while the script itself is still a behaviour and its other methods can be called.
TEST_F(MonoScriptTest, TheMethodTableRefusesSignaturesItCannotCall)
{
    // Has to exist before OnAfterLoad, since the reports are made while the table is built.
    LogCapture capture;
    MonoScript* script = MakeScript("BadSignatures");
    script->OnAfterLoad(1);
    ASSERT_EQ(script->GetScriptKind(), kScriptBehaviour);
    // The whole list is compared, so order counts: the fixed script methods come first, then the
    // messages. A good signature that was reported by mistake would fail here too.
    EXPECT_EQ(
        ReportsOf(capture, script->GetInstanceID()),
        (std::vector<std::string>{
            "Script error: Update() can not be a coroutine.",
            "Script error: LateUpdate() can not take parameters.",
            "Script error: FixedUpdate() can not be a coroutine.",
            "Script error: OnRenderImage.\nThe function parameters have to of type: RenderTexture and "
            "RenderTexture\nThe function will be ignored.",
            "Script error: OnSerializeNetworkView.\nThe function must have exactly 2 parameters.\nThe "
            "function will be ignored.",
            "Script error: OnNetworkInstantiate.\nThe function must have exactly 1 parameter.\nThe function "
            "will be ignored.",
            // Messages, in the order of their names.
            "Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe message "
            "will be ignored.",
            "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will "
            "be ignored.",
            "Script error: OnCollisionStay\nThis message parameter has to be of type: Collision\nThe message "
            "will be ignored.",
            "Script error: OnJointBreak\nThis message parameter has to be of type: \nThe message will be "
            "ignored.",
            "Script error: OnLevelWasLoaded\nThe message must have 0 or 1 parameters.\nThe message will be "
            "ignored.",
            "Script error: OnParticleCollision\nThis message parameter has to be of type: GameObject\nThe "
            "message will be ignored.",
        }));

    const ScriptMethodTable& methods = script->GetMethodTable();
    // Asserted because the checks below index the table, which must have one entry for each fixed
    // method and each message.
    ASSERT_EQ(methods.size(),
              static_cast<std::size_t>(kScriptMethodCount + GetMessageHandler().GetMessageCount()));
    // Five of these were refused with a report above. The two Plain entries are empty without one.
    for (int index :
         {kScriptUpdate, kScriptLateUpdate, kScriptFixedUpdate, kScriptStartPlain, kScriptMainPlain,
          kScriptRenderImage, kScriptSerializeNetworkView, kScriptNetworkInstantiate})
        EXPECT_EQ(methods[index], nullptr) << index;
    // Start and Main each have two entries, and this script fills the first while its Plain
    // partner stays null.
    EXPECT_NE(methods[kScriptStart], nullptr);
    EXPECT_NE(methods[kScriptMain], nullptr);
    // A base of the message's class, the root class and, for collisions and
    // managed objects, what the message may carry.
    for (const MessageIdentifier* accepted :
         {&kTriggerEnter, &kTriggerExit, &kCollisionEnter, &kControllerColliderHit})
        EXPECT_NE(methods[MessageEntry(*accepted)], nullptr) << accepted->messageName;
    // The same six messages that end the list of reports.
    for (const MessageIdentifier* refused : {&kApplicationPause, &kApplicationQuit, &kCollisionStay,
                                             &kJointBreak, &kLevelWasLoaded, &kParticleCollision})
        EXPECT_EQ(methods[MessageEntry(*refused)], nullptr) << refused->messageName;
}

// The map and the table must agree on the most derived version of a method. Otherwise a call by
// name and the frame's own call could run different code.
TEST_F(MonoScriptTest, TheMethodMapHoldsTheScriptsOwnMethodsOverItsBases)
{
    MonoScript* derived = MakeScript("DerivedScript");
    derived->OnAfterLoad(1);
    MonoMethod* update = derived->FindMethod("Update");
    ASSERT_NE(update, nullptr);
    // The declaring class is checked because finding some method called Update would not show
    // whether a base's version had won.
    EXPECT_STREQ(mono_class_get_name(mono_method_get_class(update)), "DerivedScript");
    EXPECT_EQ(derived->GetMethodTable()[kScriptUpdate], update);
    EXPECT_NE(derived->FindMethod("Shared"), nullptr);
    // Nothing of MonoBehaviour and above; a ScriptableObject script goes up to the root.
    EXPECT_EQ(derived->FindMethod("GetInstanceID"), nullptr);
    // This one finds GetInstanceID and ToString, which the behaviour script must not, so where the
    // search stops depends on the kind of script.
    MonoScript* scriptable = MakeScript("ScriptableRecorder");
    scriptable->OnAfterLoad(1);
    EXPECT_NE(scriptable->FindMethod("GetInstanceID"), nullptr);
    EXPECT_NE(scriptable->FindMethod("ToString"), nullptr);

    EXPECT_EQ(derived->GetQualifiedClassName(), "MivraTests.DerivedScript");
    // Without a namespace the qualified name must not begin with a dot.
    derived->SetNamespace("");
    EXPECT_EQ(derived->GetQualifiedClassName(), "DerivedScript");
    EXPECT_EQ(derived->GetDeclaredName(), "DerivedScript");

    MonoScript* missing = MakeScript("NoSuchClass");
    missing->OnAfterLoad(1);
    // A script whose class was not found has nothing to search, and the lookup gives null.
    EXPECT_EQ(missing->FindMethod("Update"), nullptr);
}

TEST_F(MonoScriptTest, AScriptStoresItsNamesAfterItsName)
{
    MonoScript* script = MakeScript("Recorder");
    script->SetName("N");
    // Must leave no mark on the stored form: none of this text is in the bytes expected below.
    script->SetScript("ignored text", true);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(WriteToMemoryBuffer(
        bytes, 0, [&](StreamWriteTransfer& transfer) { script->DoStreamWriteTransfer(transfer); }));
    // Each string is a four-byte count, low byte first, then its characters, then zeros up to a
    // multiple of four. The assembly name has 21 characters and so 3 zeros, and the fourth zero is
    // the editor flag. The total is 8 + 12 + 16 + 28 + 1 = 65 bytes.
    const std::vector<UInt8> expected = {
        1,   0,   0,   0,   'N', 0,   0,   0,                       // m_Name
        8,   0,   0,   0,   'R', 'e', 'c', 'o', 'r', 'd', 'e', 'r', // m_ClassName
        10,  0,   0,   0,   'M', 'i', 'v', 'r', 'a', 'T', 'e', 's', 't', 's', 0,   0,
        21,  0,   0,   0,   'B', 'e', 'h', 'a', 'v', 'i', 'o', 'u', 'r', 'T', 'e', 's',
        't', 'G', 'a', 'm', 'e', '.', 'd', 'l', 'l', 0,   0,   0,   0}; // m_IsEditorScript, unpadded
    EXPECT_EQ(bytes, expected);

    TypeTree tree;
    TypeTreeTransfer typeTree(tree, 0, script, sizeof(MonoScript));
    script->DoTypeTreeTransfer(typeTree);
    EXPECT_EQ(tree.m_Type, "MonoScript");
    EXPECT_EQ(tree.m_Version, 3);
    std::vector<std::string> fields;
    // Only the low byte of the meta flag is compared, so higher bits may change without failing
    // this.
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_Name + ":" + child.m_Type + ":" + std::to_string(child.m_MetaFlag & 0xff));
    EXPECT_EQ(fields,
              (std::vector<std::string>{"m_Name:string:1", "m_ClassName:string:16", "m_Namespace:string:16",
                                        "m_AssemblyName:string:16", "m_IsEditorScript:bool:1"}));
}

namespace
{
// The stored layout of version 1.
struct OldScript
{
    std::string name, className, nameSpace, identifier;
    // The same function describes the fields in the type tree and writes the bytes, so the two
    // can't drift apart. Names and order are the stored ones and must stay as they are.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Marks the data as older than the version 3 that scripts store now.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
    }
};

// Writes the old layout to memory with its own type tree and lets a current script read it back.
// The record is taken by value because Transfer needs modifiable fields. A failed ASSERT leaves
// only this helper, so the calling test goes on.
void ReadOldScript(OldScript old, MonoScript& script)
{
    TypeTree tree;
    TypeTreeTransfer typeTree(tree, 0, &old, sizeof(old));
    // The root is opened and closed by hand, since the record is a plain struct, and is given the
    // type name MonoScript that a real script's tree has.
    typeTree.BeginTransfer("Base", "MonoScript", &old, 0);
    old.Transfer(typeTree);
    typeTree.EndTransfer();
    std::vector<UInt8> data;
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0, [&](StreamWriteTransfer& transfer) { old.Transfer(transfer); }));
    MemoryCacherRead cache(data.data(), static_cast<SInt64>(data.size()));
    SafeBinaryRead reader;
    // The reader is handed the old tree, which tells it how these bytes are laid out, as opposed
    // to the layout the script has today.
    reader.Init(&tree, 0, static_cast<SInt64>(data.size()), 0);
    reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(data.size()));
    script.DoSafeBinaryRead(reader);
    EXPECT_FALSE(reader.HasFailed());
}
} // namespace

TEST_F(MonoScriptTest, OldDataNamesItsAssemblyByIdentifier)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    // The two special identifiers choose both the assembly and the namespace, replacing the stored
    // "Kept". Any other one is put into a pattern, so CSharp becomes "Assembly - CSharp.dll" and
    // the stored namespace stays.
    const Case cases[] = {
        {"Mivra Engine Special", "MivraEngine.dll", "MivraEngine"},
        {"Mivra Editor Special", "MivraEditor.dll", "MivraEditor"},
        {"CSharp", "Assembly - CSharp.dll", "Kept"},
    };
    for (const Case& test : cases)
    {
        // Starts with an empty class name and other names than expected, so what is checked
        // afterwards must come from the old data.
        MonoScript* script = MakeScript("");
        ReadOldScript({"Old", "Player", "Kept", test.identifier}, *script);
        EXPECT_STREQ(script->GetName(), "Old");
        EXPECT_EQ(script->GetScriptClassName(), "Player");
        EXPECT_EQ(script->GetAssemblyName(), test.assembly);
        EXPECT_EQ(script->GetNamespace(), test.nameSpace);
    }
}

TEST_F(MonoScriptTest, DestroyingAScriptReleasesItsBehavioursInstances)
{
    // Not made by MakeScript, because the test destroys the script itself and TearDown would
    // otherwise destroy it again.
    auto* script = NewObject<MonoScript>();
    script->SetScriptClassName("Recorder");
    script->SetNamespace("MivraTests");
    script->SetAssemblyName("BehaviourTestGame.dll");
    script->OnAfterLoad(1);
    GameObject* gameObject = MakeGameObject("Orphan");
    std::string error;
    auto* behaviour = static_cast<MonoBehaviour*>(
        AddComponentToGameObject(*gameObject, MonoBehaviour::kClassID, script, &error));
    ASSERT_NE(behaviour, nullptr) << error;
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    // Clears what creating the behaviour traced, so the empty trace at the end speaks for the time
    // after the script's end.
    TakeTrace();
    // The behaviour outlives its script here. It must lose its managed instance and its cached
    // methods at once, or the next frame would call into a class it no longer has.
    DestroyObjectLocked(script);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(behaviour->GetScriptMethod(kScriptUpdate), nullptr);
    // Its delayed Start is gone with it, and no pass calls it any more.
    RunFrame();
    EXPECT_EQ(TakeTrace(), Trace{});
}
