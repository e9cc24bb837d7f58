/*
 * Carries script calls over the network by walking a game object's scripts for a method name. When
 * sending, the managed arguments are checked against every declaring script the walk reaches, but
 * only the first writes them, so the frame holds a single set. When receiving, the frame is
 * rewound for each declaring script, its parameters are decoded into temporary storage and the
 * method is invoked through Mono. The same decoder also runs without storage, as a trial that
 * creates nothing managed. One failing script stops the walk and makes the result false.
 */
#include "Runtime/Network/PackMonoRPC.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <memory>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/reflection.h>
#include <vector>

namespace
{
constexpr const char* kPackSourceFile = "Runtime/Network/PackMonoRPC";

void ReportRPCError(const std::string& message, const Object& context)
{
    ReportLogMessageString(message, 0, kPackSourceFile, 0, kLogModeError, context.GetInstanceID(), 0);
}

MonoClass* CommonClass(int index)
{
    return GetMonoManager().GetCommonClass(index);
}

// 1 found, 0 not declared by this script, -1 reported.
int FindRPCMethod(Component* component, const std::string& name, MonoMethod*& method, const Object& context)
{
    // A null component also fails this cast, so the one test covers both a missing object and one
    // that is not a script.
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(component);
    if (behaviour == nullptr)
    {
        ReportRPCError("RPC call failed because the observed object is not a script.", context);
        return -1;
    }
    method = behaviour->FindScriptMethod(name.c_str());
    if (method == nullptr)
    {
        // With a live instance the script did load, so a missing method just means that another
        // script on the object may declare it. Without an instance nothing can be said about its
        // methods, and that is an error.
        if (behaviour->GetInstance() != nullptr)
            return 0;
        ReportRPCError(
            FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.",
                         name.c_str()),
            context);
        return -1;
    }
    // The name alone does not make a method callable by RPC; the attribute must be there too. Mono
    // returns null for a method without custom attributes, which counts as not having it.
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
    MonoClass* rpcClass = CommonClass(kCommonRPC);
    const bool hasAttribute =
        attributes != nullptr && rpcClass != nullptr && mono_custom_attrs_has_attr(attributes, rpcClass);
    // The attribute info belongs to the caller, so it is released here, after its last use and
    // ahead of both exits below.
    if (attributes != nullptr)
        mono_custom_attrs_free(attributes);
    if (hasAttribute)
        return 1;
    ReportRPCError(
        FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. "
                     "You need to add the RPC attribute in front of the function declaration",
                     name.c_str(), mono_class_get_name(mono_method_get_class(method))),
        context);
    return -1;
}

// Lists the declared parameters in order, which is also their order in the frame. A null iterator
// starts Mono's walk and a null type ends it; the instance is not among the parameters.
std::vector<MonoType*> ParameterTypes(MonoMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    std::vector<MonoType*> types;
    void* iterator = nullptr;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
        types.push_back(type);
    return types;
}

// The type code only says that this is a one-dimensional array, so the element class is compared
// as well; an int array has the same code and fails there.
bool IsByteArray(MonoType* type)
{
    return mono_type_get_type(type) == MONO_TYPE_SZARRAY &&
           mono_class_get_element_class(mono_class_from_mono_type(type)) == mono_get_byte_class();
}

// The value types the wire carries, by their script class.
bool IsSupportedValueClass(MonoClass* klass)
{
    // NetworkMessageInfo is left out on purpose of the wire format: the receiver builds it
    // locally, so a sender that passes one explicitly is turned down as unsupported.
    for (const int common : {kCommonNetworkPlayer, kCommonNetworkViewID, kCommonVector3, kCommonQuaternion})
    {
        if (klass == CommonClass(common))
            return true;
    }
    return false;
}

// Gate for sending. A new type has to be added here, in WriteArgument and in ArgumentReader::Read
// together, or one side would refuse or misread what the other accepts.
bool IsSupported(MonoType* type)
{
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_BOOLEAN:
    case MONO_TYPE_I4:
    case MONO_TYPE_R4:
    case MONO_TYPE_STRING:
        return true;
    case MONO_TYPE_VALUETYPE:
        return IsSupportedValueClass(mono_class_from_mono_type(type));
    case MONO_TYPE_SZARRAY:
        return IsByteArray(type);
    default:
        return false;
    }
}

// Writes one argument in the layout ArgumentReader expects. The caller must already have ruled out
// null and matched the argument with the declared type, because the unboxing and casts below check
// nothing.
void WriteArgument(NetworkStreamPacker& packer, MonoType* type, MonoObject* argument)
{
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_BOOLEAN:
    {
        bool value = *static_cast<MonoBoolean*>(mono_object_unbox(argument)) != 0;
        packer.SerializeBool(value);
        return;
    }
    case MONO_TYPE_I4:
        packer.SerializeInt(*static_cast<std::int32_t*>(mono_object_unbox(argument)));
        return;
    case MONO_TYPE_R4:
        packer.SerializeFloat(*static_cast<float*>(mono_object_unbox(argument)), 0.0f);
        return;
    case MONO_TYPE_STRING:
    {
        std::string text = ManagedStringToString(reinterpret_cast<MonoString*>(argument));
        packer.SerializeString(text);
        return;
    }
    case MONO_TYPE_SZARRAY:
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(argument);
        // The element count goes ahead of the bytes, since the reader must know the size before it
        // can create its array. An empty array is sent as a bare zero count.
        std::int32_t count = std::int32_t(mono_array_length(array));
        packer.SerializeInt(count);
        packer.SerializeBytes(reinterpret_cast<std::uint8_t*>(mono_array_addr_with_size(array, 1, 0)),
                              std::size_t(count));
        return;
    }
    default:
        break;
    }
    // Only value types get this far. IsSupportedValueClass admits four classes, so after three
    // comparisons the last branch can take the quaternion without testing for it; a fifth class
    // would need its own branch.
    MonoClass* klass = mono_class_from_mono_type(type);
    void* data = mono_object_unbox(argument);
    if (klass == CommonClass(kCommonNetworkPlayer))
        packer.SerializeInt(*static_cast<std::int32_t*>(data));
    else if (klass == CommonClass(kCommonNetworkViewID))
        packer.SerializeViewID(*static_cast<NetworkViewID*>(data));
    else if (klass == CommonClass(kCommonVector3))
        packer.SerializeVector3(*static_cast<Vector3f*>(data), 0.0f);
    else
        packer.SerializeQuaternion(*static_cast<Quaternionf*>(data), 0.0f);
}

// Mono allocates the name for the caller, so it is copied into a string and then freed. A null
// name becomes an empty string.
std::string TypeName(MonoType* type)
{
    char* name = mono_type_get_name(type);
    std::string result = name != nullptr ? name : "";
    mono_free(name);
    return result;
}

// Checks the arguments against one script's declaration and, with write set, appends them to the
// frame. Checking and writing go on together, so a failure at a later parameter can leave earlier
// ones in the frame; the caller has to drop the frame when this returns false.
bool PackRPCParameters(MonoMethod* method, NetBitStream& frame, MonoArray* arguments, const Object& context,
                       bool write, const std::string& name)
{
    const std::vector<MonoType*> types = ParameterTypes(method);
    const int given = arguments != nullptr ? int(mono_array_length(arguments)) : 0;
    const int declared = int(types.size());
    // One argument fewer than declared is let through for now, because the method may end in a
    // NetworkMessageInfo that the sender does not supply. With three declared, two or three given
    // pass here, while one or four are refused.
    if (given != declared && given + 1 != declared)
    {
        ReportRPCError(
            FormatString("Sending RPC '%s' failed because the number of supplied parameters doesn't match "
                         "the rpc declaration. Expected %d but got %d parameters.",
                         name.c_str(), declared, given),
            context);
        return false;
    }
    NetworkStreamPacker packer(frame, false);
    for (int i = 0; i < declared; ++i)
    {
        MonoType* type = types[std::size_t(i)];
        // Reached only when one argument is missing, and then only for the last parameter. With
        // two given and three declared, index 2 must be the NetworkMessageInfo, otherwise the
        // count really is wrong.
        if (i == given)
        {
            if (mono_type_get_type(type) == MONO_TYPE_VALUETYPE &&
                mono_class_from_mono_type(type) == CommonClass(kCommonNetworkMessageInfo))
                break;
            ReportRPCError(
                FormatString("Sending RPC '%s' failed because the number of supplied parameters doesn't "
                             "match the RPC declaration. Expected %d but got %d parameters.",
                             name.c_str(), declared, given),
                context);
            return false;
        }
        MonoObject* argument = mono_array_get(arguments, MonoObject*, i);
        // The wire format has no mark for null, so even a null string or array is refused instead
        // of being sent as empty.
        if (argument == nullptr)
        {
            ReportRPCError(
                FormatString("Sending RPC failed because '%s' parameter %d was null", name.c_str(), i),
                context);
            return false;
        }
        MonoType* argumentType = mono_class_get_type(mono_object_get_class(argument));
        const bool sameCode = mono_type_get_type(argumentType) == mono_type_get_type(type);
        // All structs share one type code, so for them the classes must agree too. A Quaternion
        // passed for a Vector3 has the same code and is caught only by this comparison.
        const bool sameClass = mono_type_get_type(type) != MONO_TYPE_VALUETYPE ||
                               mono_object_get_class(argument) == mono_class_from_mono_type(type);
        if (!sameCode || !sameClass)
        {
            ReportRPCError(
                FormatString("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. "
                             "Expected '%s' but got '%s'",
                             name.c_str(), i, TypeName(type).c_str(), TypeName(argumentType).c_str()),
                context);
            return false;
        }
        // Tested after the match, so an argument that agrees with its declaration but has no wire
        // form, such as a double, gets this message and not the mismatch one.
        if (!IsSupported(type))
        {
            ReportRPCError(FormatString("Sending RPC failed because '%s' parameter %d (%s) is not supported.",
                                        name.c_str(), i, TypeName(argumentType).c_str()),
                           context);
            return false;
        }
        if (mono_type_get_type(type) == MONO_TYPE_STRING &&
            ManagedStringToString(reinterpret_cast<MonoString*>(argument)).size() > kStringLimit - 1)
            ReportRPCError("Strings sent via RPC calls may not be larger than 4096 UTF8 characters", context);
        // Later scripts are called with write off: they go through the same checks, but a second
        // copy of the arguments would not be expected by the reader.
        if (write)
            WriteArgument(packer, type, argument);
    }
    // A view ID the compact form cannot carry would misalign the rest.
    if (packer.HasWriteFailed())
    {
        ReportRPCError(
            FormatString("Sending RPC '%s' failed because a view ID argument can't be sent.", name.c_str()),
            context);
        return false;
    }
    return true;
}

// Scratch storage for one invocation's arguments. The managed ones made
// for earlier parameters live only here, where the collector does not look,
// while later ones are made: pinned handles keep them alive and in place.
class ArgumentStorage
{
public:
    ArgumentStorage() = default;
    // Copies are ruled out because two owners would free the same handles twice.
    ArgumentStorage(const ArgumentStorage&) = delete;
    ArgumentStorage& operator=(const ArgumentStorage&) = delete;
    ~ArgumentStorage()
    {
        for (const std::uint32_t handle : m_Handles)
            mono_gchandle_free(handle);
    }
    // Copies a plain value and returns the address that Mono will read it from. Each value has its
    // own heap block, so that address stays valid when m_Blocks grows.
    void* Add(const void* value, std::size_t size)
    {
        // The size is rounded up to whole 64-bit words, which also gives each block 8-byte
        // alignment. A 1-byte boolean takes one word, a 12-byte vector (12 + 7) / 8 = 2.
        m_Blocks.push_back(std::make_unique<std::uint64_t[]>((size + 7) / 8));
        std::memcpy(m_Blocks.back().get(), value, size);
        return m_Blocks.back().get();
    }
    // Returns the object itself, since Mono takes reference arguments as object pointers, whereas
    // value types are passed by the address of their data as in Add. The handle is pinned by the 1
    // and freed in the destructor.
    void* Pin(MonoObject* object)
    {
        m_Handles.push_back(mono_gchandle_new(object, 1));
        return object;
    }

private:
    std::vector<std::unique_ptr<std::uint64_t[]>> m_Blocks;
    std::vector<std::uint32_t> m_Handles;
};

// Reads arguments one parameter at a time, each kept in the storage when
// there is one.
class ArgumentReader
{
public:
    // The frame, the info and the argument list are held by reference and must outlive the reader.
    // A null storage selects the trial mode, in which the argument list stays empty.
    ArgumentReader(NetBitStream& frame, const NetworkMessageInfo& info, ArgumentStorage* storage,
                   std::vector<void*>& arguments)
        : m_Frame(frame), m_Packer(frame, true), m_Info(info), m_Storage(storage), m_Arguments(arguments)
    {
    }

    // False for a parameter of a type calls cannot carry, or one that does not read.
    bool Read(MonoType* type)
    {
        switch (mono_type_get_type(type))
        {
        case MONO_TYPE_BOOLEAN:
        {
            bool value = false;
            m_Packer.SerializeBool(value);
            // Converted to MonoBoolean so that the stored bytes have the form the runtime reads
            // for a managed bool.
            Keep(MonoBoolean(value ? 1 : 0));
            return true;
        }
        case MONO_TYPE_I4:
        {
            std::int32_t value = 0;
            m_Packer.SerializeInt(value);
            Keep(value);
            return true;
        }
        case MONO_TYPE_R4:
        {
            float value = 0.0f;
            m_Packer.SerializeFloat(value, 0.0f);
            Keep(value);
            return true;
        }
        case MONO_TYPE_STRING:
            return ReadString();
        case MONO_TYPE_SZARRAY:
            return ReadByteArray(type);
        case MONO_TYPE_VALUETYPE:
            return ReadValueType(mono_class_from_mono_type(type));
        default:
            return false;
        }
    }

    // Numbers, vectors and the like do not report a short frame one by one; they are kept
    // regardless and the packer is asked once, after the last parameter.
    bool IsSuccessful() const { return m_Packer.IsSuccessful(); }

private:
    // Appends in parameter order, as the invocation matches arguments to parameters by position.
    template <class Value> void Keep(const Value& value)
    {
        if (m_Storage != nullptr)
            m_Arguments.push_back(m_Storage->Add(&value, sizeof(value)));
    }

    // Decodes straight from the frame, not through the packer, so both must go on from the same
    // read position. The text is decoded in trial mode as well, because that is what moves past
    // it.
    bool ReadString()
    {
        std::string text;
        if (!DecodeString(m_Frame, text))
            return false;
        if (m_Storage != nullptr)
            m_Arguments.push_back(m_Storage->Pin(reinterpret_cast<MonoObject*>(StringToManagedString(text))));
        return true;
    }

    bool ReadByteArray(MonoType* type)
    {
        std::int32_t count = 0;
        m_Packer.SerializeInt(count);
        // The count is checked against what is left before anything is allocated, so a corrupt
        // length cannot ask for a huge array. With 20 unread bits, 20 / 8 = 2 bytes at most are
        // accepted.
        if (!IsByteArray(type) || count < 0 || std::size_t(count) > m_Frame.GetUnreadBits() / 8)
            return false;
        if (m_Storage == nullptr)
        {
            // The trial has to step over the bytes, or the next parameter would be read from the
            // middle of this array.
            m_Frame.IgnoreBits(std::size_t(count) * 8);
            return true;
        }
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), uintptr_t(count));
        m_Packer.SerializeBytes(reinterpret_cast<std::uint8_t*>(mono_array_addr_with_size(array, 1, 0)),
                                std::size_t(count));
        m_Arguments.push_back(m_Storage->Pin(reinterpret_cast<MonoObject*>(array)));
        return true;
    }

    bool ReadValueType(MonoClass* klass)
    {
        // Takes nothing from the frame; the value comes from the local message info. The runtime
        // will read the copied bytes as the managed struct, so the sizes must agree, and if they
        // do not the parameter ends up refused below.
        if (klass == CommonClass(kCommonNetworkMessageInfo) &&
            mono_class_value_size(klass, nullptr) == int(sizeof(NetworkMessageInfo)))
            Keep(m_Info);
        else if (klass == CommonClass(kCommonNetworkPlayer))
        {
            std::int32_t player = -1;
            m_Packer.SerializeInt(player);
            Keep(player);
        }
        else if (klass == CommonClass(kCommonNetworkViewID))
        {
            NetworkViewID viewID;
            m_Packer.SerializeViewID(viewID);
            Keep(viewID);
        }
        else if (klass == CommonClass(kCommonVector3))
        {
            Vector3f vector(0.0f, 0.0f, 0.0f);
            m_Packer.SerializeVector3(vector, 0.0f);
            Keep(vector);
        }
        else if (klass == CommonClass(kCommonQuaternion))
        {
            Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
            m_Packer.SerializeQuaternion(rotation, 0.0f);
            Keep(rotation);
        }
        else
            return false;
        return true;
    }

    NetBitStream& m_Frame;
    NetworkStreamPacker m_Packer;
    const NetworkMessageInfo& m_Info;
    // Null in trial mode; otherwise it owns what m_Arguments points to.
    ArgumentStorage* m_Storage;
    std::vector<void*>& m_Arguments;
};

// Reads a method's arguments from the frame. Without storage it only checks
// that they read, and makes nothing managed.
bool ReadRPCArguments(MonoMethod* method, NetBitStream& frame, const NetworkMessageInfo& info,
                      ArgumentStorage* storage, std::vector<void*>& arguments)
{
    ArgumentReader reader(frame, info, storage, arguments);
    for (MonoType* type : ParameterTypes(method))
    {
        // Stops at the first parameter that fails, since the start of the following one is then
        // unknown.
        if (!reader.Read(type))
            return false;
    }
    return reader.IsSuccessful();
}

void ReportUnreadableArguments(MonoMethod* method, const std::string& name, const Object& context)
{
    ReportRPCError(
        FormatString("Failed to invoke arriving RPC method because the parameters didn't match the "
                     "function declaration. '%s' of '%s'.",
                     name.c_str(), mono_class_get_name(mono_method_get_class(method))),
        context);
}

// Decodes from the current read position and runs one method on one script. False means unreadable
// arguments or a managed exception, so it does not prove that the method never started.
bool InvokeRPCMethod(MonoBehaviour& behaviour, MonoMethod* method, NetBitStream& frame,
                     const NetAddress& sender, const NetworkViewID& viewID, std::uint64_t timestamp,
                     const std::string& name, const Object& context)
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    NetworkMessageInfo info;
    // The incoming time is divided down by a thousand: 1500 becomes 1.5.
    info.timestamp = double(timestamp) / 1000.0;
    info.sender = manager != nullptr ? manager->FindPlayerIndex(sender) : -1;
    info.viewID = viewID;
    // Must stay in scope until the invocation returns, because the argument pointers lead into its
    // blocks and pinned objects.
    ArgumentStorage storage;
    std::vector<void*> arguments;
    if (!ReadRPCArguments(method, frame, info, &storage, arguments))
    {
        ReportUnreadableArguments(method, name, context);
        return false;
    }
    MonoObject* exception = nullptr;
    // A managed exception comes back through the last parameter instead of unwinding through
    // native code, so it has to be checked before the result is used.
    MonoObject* result = mono_runtime_invoke(method, behaviour.GetInstance(), arguments.data(), &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, behaviour.GetInstanceID(), std::string());
        return false;
    }
    // A void method gives a null result. Anything else is offered to the script as a possible
    // coroutine.
    if (result != nullptr)
        behaviour.TryStartCoroutine(result, method);
    return true;
}

// Runs visit on each script that declares the method, in component order, and passes true to the
// first one only. The missing-method format must take two strings, the method name and then the
// object name. An error on a later script returns false although earlier ones were already
// visited.
template <class Visit>
bool ForEachScriptWith(GameObject& gameObject, const std::string& name, const Object& context,
                       const char* missingFormat, Visit visit)
{
    bool found = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The class ID filter comes first so that other components are passed over silently, and
        // it is what makes the cast to MonoBehaviour below valid.
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), MonoBehaviour::kClassID))
            continue;
        Component* component = gameObject.GetComponentAtIndex(i);
        MonoMethod* method = nullptr;
        const int outcome = FindRPCMethod(component, name, method, context);
        if (outcome == 0)
            continue;
        if (outcome < 0 || !visit(*static_cast<MonoBehaviour*>(component), method, !found))
            return false;
        found = true;
    }
    if (!found)
        ReportRPCError(FormatString(missingFormat, name.c_str(), gameObject.GetName()), context);
    return found;
}
} // namespace

// Succeeds only if every declaring script accepts the arguments. The frame is written during the
// first visit, before the others are checked, so its contents count only when this returns true.
bool PackRPC(GameObject& gameObject, const std::string& name, NetBitStream& frame, MonoArray* arguments,
             const Object& context)
{
    return ForEachScriptWith(
        gameObject, name, context,
        "RPC call failed because the function '%s' does not exist in the any script attached "
        "to'%s'",
        [&](MonoBehaviour&, MonoMethod* method, bool first)
        { return PackRPCParameters(method, frame, arguments, context, first, name); });
}

bool InvokeRPC(GameObject& gameObject, const std::string& name, NetBitStream& frame, const NetAddress& sender,
               const NetworkViewID& viewID, std::uint64_t timestamp, const Object& context)
{
    // Every declaring script decodes the same bytes, so the start is remembered and restored
    // before each visit. Without that, a second script would begin where the first one stopped.
    const std::size_t start = frame.GetReadOffset();
    return ForEachScriptWith(
        gameObject, name, context,
        "RPC call failed because the function '%s' does not exist in any script attached to'%s'",
        [&](MonoBehaviour& behaviour, MonoMethod* method, bool)
        {
            frame.SetReadOffset(start);
            return InvokeRPCMethod(behaviour, method, frame, sender, viewID, timestamp, name, context);
        });
}

bool RPCArgumentsRead(GameObject& gameObject, const std::string& name, NetBitStream& frame,
                      const Object& context)
{
    const std::size_t start = frame.GetReadOffset();
    const bool read = ForEachScriptWith(
        gameObject, name, context,
        "RPC call failed because the function '%s' does not exist in any script attached to'%s'",
        [&](MonoBehaviour&, MonoMethod* method, bool)
        {
            frame.SetReadOffset(start);
            std::vector<void*> none;
            // The temporary info lasts until the end of this full expression, which covers the
            // reader that refers to it.
            if (ReadRPCArguments(method, frame, NetworkMessageInfo(), nullptr, none))
                return true;
            ReportUnreadableArguments(method, name, context);
            return false;
        });
    // Restored on success and failure alike, so that InvokeRPC can follow on the same frame.
    frame.SetReadOffset(start);
    return read;
}

// Skips the lookup by name and the attribute test: the caller has already picked the method. The
// frame is not rewound either, so it must stand at the first argument.
bool InvokeScriptMethodWithInfo(MonoBehaviour& behaviour, MonoMethod* method, NetBitStream& frame,
                                const NetAddress& sender, const NetworkViewID& viewID,
                                std::uint64_t timestamp, const std::string& name)
{
    return InvokeRPCMethod(behaviour, method, frame, sender, viewID, timestamp, name, behaviour);
}
