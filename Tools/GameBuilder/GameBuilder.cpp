#include "Tools/GameBuilder/GameBuilder.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/BuiltinResourceTable.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/SerializedReference.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Tools/GameBuilder/SerializedFileImage.h"
#include "Tools/GameBuilder/StoredDataRewriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using nlohmann::json;

namespace
{
struct DescribedObject
{
    SInt32 localID = 0;
    int classID = 0;
    json fields;
    Object* object = nullptr;
    SInt32 instanceID = 0;
    TypeTree typeTree;
};

struct DescribedFile
{
    std::string outputPath;
    // What other files name it by.
    std::string streamPath;
    SerializedFileFormat format;
    bool typeTrees = true;
    std::vector<FileIdentifier> externals;
    std::vector<DescribedObject> objects;
};

using StoredName = std::pair<std::string, SInt32>;

// A mistake that already names the object it lies in.
class ObjectBuildError : public BuildError
{
public:
    using BuildError::BuildError;
};

// Instance IDs for every (stream path, local ID) the description names,
// whether or not it describes the object.
class DescribedReferences
{
public:
    explicit DescribedReferences(bool allowDangling) : m_AllowDangling(allowDangling) {}

    // An object of a file the description has.
    SInt32 AddDescribed(const StoredName& name)
    {
        m_DescribedFiles.insert(name.first);
        m_Described.insert(name);
        return GetInstanceID(name);
    }
    // A reference into a described file must name one of its objects;
    // another file's objects are not known here.
    SInt32 GetReferencedInstanceID(const StoredName& name, const std::string& referrer)
    {
        if (!m_AllowDangling && m_DescribedFiles.count(name.first) != 0 && m_Described.count(name) == 0)
            throw ObjectBuildError(referrer + " refers to the object " + std::to_string(name.second) +
                                   " of '" + name.first + "', which the description does not have");
        return GetInstanceID(name);
    }
    SInt32 GetInstanceID(const StoredName& name)
    {
        auto found = m_IDs.find(name);
        if (found != m_IDs.end())
            return found->second;
        m_LastID += 2;
        m_IDs.emplace(name, m_LastID);
        m_Names.emplace(m_LastID, name);
        return m_LastID;
    }
    const StoredName* Find(SInt32 instanceID) const
    {
        auto found = m_Names.find(instanceID);
        return found != m_Names.end() ? &found->second : nullptr;
    }

private:
    bool m_AllowDangling;
    std::set<std::string> m_DescribedFiles;
    std::set<StoredName> m_Described;
    std::map<StoredName, SInt32> m_IDs;
    std::map<SInt32, StoredName> m_Names;
    SInt32 m_LastID = 0;
};

// The file whose objects are being written, for the reference conversion.
struct WritingFile
{
    const DescribedFile* file;
    std::vector<FileIdentifier>* externals;
    const DescribedReferences* references;
};
WritingFile* g_WritingFile = nullptr;

SerializedFileReference DescribedInstanceIDToReference(SInt32 instanceID)
{
    const StoredName* name = g_WritingFile->references->Find(instanceID);
    if (name == nullptr)
        return {};
    SerializedFileReference reference;
    reference.pathID = name->second;
    if (name->first == g_WritingFile->file->streamPath)
        return reference;
    std::vector<FileIdentifier>& externals = *g_WritingFile->externals;
    auto isNamed = [name](const FileIdentifier& external) { return external.pathName == name->first; };
    auto found = std::find_if(externals.begin(), externals.end(), isNamed);
    if (found == externals.end())
    {
        FileIdentifier external;
        external.pathName = name->first;
        externals.push_back(external);
        found = externals.end() - 1;
    }
    reference.fileID = static_cast<SInt32>(found - externals.begin()) + 1;
    return reference;
}

// The builder writes file references and never reads them.
SInt32 NoInstanceID(SerializedFileReference)
{
    return 0;
}

void CheckKeys(const json& value, const std::set<std::string>& known, const std::string& what)
{
    if (!value.is_object())
        throw BuildError(what + " is described by an object");
    for (const auto& [key, member] : value.items())
    {
        if (known.count(key) == 0)
            throw BuildError(what + " has no setting '" + key + "'");
    }
}

template <class T> T GetSetting(const json& value, const char* key, T fallback, const std::string& what)
{
    auto found = value.find(key);
    if (found == value.end())
        return fallback;
    try
    {
        return found->get<T>();
    }
    catch (const json::exception&)
    {
        throw BuildError(what + ": the setting '" + key + "' has the wrong type");
    }
}

// Output paths stay inside the output folder.
void CheckOutputPath(const std::string& path)
{
    const std::vector<std::string> components = SplitString(path, '/');
    const bool upward = std::find(components.begin(), components.end(), "..") != components.end();
    if (path.empty() || path[0] == '/' || upward)
        throw BuildError("the file path '" + path + "' must be relative and stay inside the output folder");
}

StoredName ParseReference(const json& reference, const DescribedFile& file)
{
    CheckKeys(reference, {"file", "id"}, "a reference");
    if (!reference.contains("id"))
        throw BuildError("a reference names the local ID of its object with 'id'");
    return {GetSetting<std::string>(reference, "file", file.streamPath, "a reference"),
            GetSetting<SInt32>(reference, "id", 0, "a reference")};
}

DescribedObject ParseObject(const json& description, const std::string& where)
{
    CheckKeys(description, {"id", "class", "fields"}, where);
    DescribedObject object;
    object.localID = GetSetting<SInt32>(description, "id", 0, where);
    const std::string className = GetSetting<std::string>(description, "class", "", where);
    object.classID = Object::GetClassIDByNameString(className);
    const ClassRecord* record = Object::FindClassRecord(object.classID);
    if (object.localID <= 0)
        throw BuildError(where + " needs a positive local ID in 'id'");
    if (record == nullptr || record->factory == nullptr)
        throw BuildError(where + ": '" + className + "' is not a class the builder can make");
    object.fields = description.value("fields", json::object());
    return object;
}

DescribedFile ParseFile(const json& description)
{
    CheckKeys(description,
              {"path", "streamPath", "formatVersion", "bigEndian", "typeTrees", "engineVersion",
               "targetPlatform", "longLocalIDs", "userString", "externals", "objects"},
              "a file");
    DescribedFile file;
    file.outputPath = GetSetting<std::string>(description, "path", "", "a file");
    CheckOutputPath(file.outputPath);
    const std::string where = "the file '" + file.outputPath + "'";
    file.streamPath = GetSetting<std::string>(description, "streamPath", file.outputPath, where);
    SerializedFileFormat& format = file.format;
    format.formatVersion = GetSetting<SInt32>(description, "formatVersion", format.formatVersion, where);
    if (format.formatVersion < kMinSerializedFileVersion || format.formatVersion > kMaxSerializedFileVersion)
        throw BuildError(where + ": format versions go from 2 to 8");
    format.bigEndian = GetSetting<bool>(description, "bigEndian", format.bigEndian, where);
    format.engineVersion = GetSetting<std::string>(description, "engineVersion", format.engineVersion, where);
    format.targetPlatform = GetSetting<SInt32>(description, "targetPlatform", format.targetPlatform, where);
    format.longLocalIDs = GetSetting<bool>(description, "longLocalIDs", format.longLocalIDs, where);
    format.userString = GetSetting<std::string>(description, "userString", format.userString, where);
    file.typeTrees = GetSetting<bool>(description, "typeTrees", file.typeTrees, where);
    for (const std::string& path : GetSetting<std::vector<std::string>>(description, "externals", {}, where))
    {
        FileIdentifier external;
        external.pathName = path;
        file.externals.push_back(external);
    }
    const json objects = description.value("objects", json::array());
    if (!objects.is_array())
        throw BuildError(where + " lists its objects in an array");
    std::set<SInt32> localIDs;
    for (const json& object : objects)
    {
        file.objects.push_back(ParseObject(object, "an object of " + where));
        if (!localIDs.insert(file.objects.back().localID).second)
            throw BuildError(where + " has two objects with the local ID " +
                             std::to_string(file.objects.back().localID));
    }
    std::sort(file.objects.begin(), file.objects.end(),
              [](const DescribedObject& a, const DescribedObject& b) { return a.localID < b.localID; });
    return file;
}

// The described object a reference names, or null.
const DescribedObject* FindReferenced(const json& reference, const DescribedFile& from,
                                      const std::vector<DescribedFile>& files)
{
    if (!reference.is_object() || !reference.contains("id") || !reference["id"].is_number_integer())
        return nullptr;
    const json file = reference.value("file", json(from.streamPath));
    for (const DescribedFile& candidate : files)
    {
        if (!file.is_string() || candidate.streamPath != file.get<std::string>())
            continue;
        for (const DescribedObject& described : candidate.objects)
        {
            if (described.localID == reference["id"].get<SInt64>())
                return &described;
        }
    }
    return nullptr;
}

std::string StringField(const DescribedObject& described, const char* name)
{
    const auto field = described.fields.is_object() ? described.fields.find(name) : described.fields.end();
    return field != described.fields.end() && field->is_string() ? field->get<std::string>() : "";
}

// The qualified class its script names, for a script component; else "".
std::string ScriptClassOf(const DescribedObject& described, const DescribedFile& file,
                          const std::vector<DescribedFile>& files)
{
    if (described.classID != Object::GetClassIDByNameString("MonoBehaviour") || !described.fields.is_object())
        return "";
    const DescribedObject* script = FindReferenced(described.fields.value("m_Script", json()), file, files);
    if (script == nullptr || StringField(*script, "m_ClassName").empty())
        return "";
    const std::string nameSpace = StringField(*script, "m_Namespace");
    return (nameSpace.empty() ? "" : nameSpace + ".") + StringField(*script, "m_ClassName");
}

// How messages name an object: its class, name, local ID and file, and for
// a component its script class and its game object's name.
std::string DescribeObject(const DescribedObject& described, const DescribedFile& file,
                           const std::vector<DescribedFile>& files)
{
    std::string text = "the " + Object::GetClassNameByID(described.classID);
    const std::string name = StringField(described, "m_Name");
    if (!name.empty())
        text += " '" + name + "'";
    text += " (local ID " + std::to_string(described.localID) + " of '" + file.outputPath + "')";
    const std::string scriptClass = ScriptClassOf(described, file, files);
    if (!scriptClass.empty())
        text += " of the script class '" + scriptClass + "'";
    const DescribedObject* gameObject =
        described.fields.is_object()
            ? FindReferenced(described.fields.value("m_GameObject", json()), file, files)
            : nullptr;
    if (gameObject != nullptr && !StringField(*gameObject, "m_Name").empty())
        text += " on the GameObject '" + StringField(*gameObject, "m_Name") + "'";
    return text;
}

// The first error the engine reports about the object while `read` runs:
// the player would read the object so and not as described.
SInt32 g_ObjectBeingRead = 0;
std::string* g_FirstErrorAboutObject = nullptr;

void RecordErrorAboutObject(const std::string& text, int, const char*, int, int mode, int instanceID, int)
{
    if ((mode & kLogModeError) != 0 && instanceID == g_ObjectBeingRead && g_FirstErrorAboutObject->empty())
        *g_FirstErrorAboutObject = text.substr(0, text.find_last_not_of('\n') + 1);
}

std::string FirstErrorAbout(SInt32 instanceID, const std::function<void()>& read)
{
    std::string error;
    g_ObjectBeingRead = instanceID;
    g_FirstErrorAboutObject = &error;
    SetLogListenerCallback(&RecordErrorAboutObject);
    read();
    SetLogListenerCallback(nullptr);
    g_FirstErrorAboutObject = nullptr;
    return error;
}

// The object reads the data as its own: through its stream reader, or
// through the tolerant reader against its tree, for a layout that may grow
// while it is read.
bool ReadBack(DescribedObject& described, std::vector<UInt8>& data, bool tolerant)
{
    Object& object = *described.object;
    if (!tolerant)
        return ReadFromMemoryBuffer<StreamReadTransfer>(data, kNoTransferInstructionFlags,
                                                        [&object](StreamReadTransfer& transfer)
                                                        { object.DoStreamReadTransfer(transfer); });
    const SInt64 size = static_cast<SInt64>(data.size());
    MemoryCacherRead cache(data.data(), size);
    SafeBinaryRead reader;
    reader.Init(&described.typeTree, 0, size, kNoTransferInstructionFlags);
    reader.GetCursor().InitRead(cache, 0, size);
    object.DoSafeBinaryRead(reader);
    return !reader.GetCursor().HasError() && reader.GetCursor().CompleteWriting() <= size;
}

// Gives the object field values: its current data, rewritten along its type
// tree and read back; an error the object reports on the way refuses it.
void SetFieldValues(DescribedObject& described, const json& fields, const DescribedFile& file,
                    const std::vector<DescribedFile>& files, DescribedReferences& references, bool tolerant)
{
    Object& object = *described.object;
    std::vector<UInt8> data;
    WriteToMemoryBuffer(data, kNoTransferInstructionFlags,
                        [&object](StreamWriteTransfer& transfer) { object.DoStreamWriteTransfer(transfer); });
    const ReferenceResolver resolve = [&described, &file, &files, &references](const json& reference)
    {
        return references.GetReferencedInstanceID(ParseReference(reference, file),
                                                  DescribeObject(described, file, files));
    };
    // A script component's fields are its script class's.
    TypeTree scriptTree;
    const TypeTree* tree = &described.typeTree;
    const std::string scriptClass = ScriptClassOf(described, file, files);
    if (!scriptClass.empty())
    {
        scriptTree = described.typeTree;
        scriptTree.m_Type = scriptClass;
        tree = &scriptTree;
    }
    try
    {
        data = ApplyFieldValues(*tree, data, fields, resolve);
    }
    catch (const ObjectBuildError&)
    {
        throw;
    }
    catch (const BuildError& error)
    {
        throw ObjectBuildError(DescribeObject(described, file, files) + ": " + error.what());
    }
    bool readBack = false;
    const std::string refusal =
        FirstErrorAbout(described.instanceID, [&] { readBack = ReadBack(described, data, tolerant); });
    if (!refusal.empty())
        throw ObjectBuildError(DescribeObject(described, file, files) +
                               " is not read as described: " + refusal);
    if (!readBack)
        throw BuildError("the field values of an object of class " + object.GetClassName() +
                         " do not read back");
}

// A script component's layout comes from its script: its own fields are set
// first, as the script reference makes the script instance, whose fields
// are not in that data yet; its layout then holds the instance's fields.
void SetScriptComponentOwnValues(DescribedObject& described, const DescribedFile& file,
                                 const std::vector<DescribedFile>& files, DescribedReferences& references)
{
    json ownFields = json::object();
    for (const auto& [name, value] : described.fields.items())
    {
        auto isNamed = [&name](const TypeTree& child) { return child.m_Name == name; };
        if (std::any_of(described.typeTree.m_Children.begin(), described.typeTree.m_Children.end(), isNamed))
            ownFields[name] = value;
    }
    SetFieldValues(described, ownFields, file, files, references, true);
    GenerateTypeTree(*described.object, described.typeTree, kNoTransferInstructionFlags);
}

std::vector<UInt8> BuildFileImage(DescribedFile& file, const DescribedReferences& references)
{
    SerializedFileContents contents;
    contents.format = file.format;
    contents.externals = file.externals;
    WritingFile writing{&file, &contents.externals, &references};
    g_WritingFile = &writing;
    for (DescribedObject& described : file.objects)
    {
        StoredObject stored;
        stored.info.localID = described.localID;
        stored.info.typeID = described.classID;
        stored.info.classID = static_cast<SInt16>(described.classID);
        Object& object = *described.object;
        WriteToMemoryBuffer(stored.data, kReadWriteFromSerializedFile,
                            [&object](StreamWriteTransfer& transfer)
                            { object.DoStreamWriteTransfer(transfer); });
        // Version 3 trees carry no alignment marks, so its data has no padding.
        const bool keepPadding = file.format.formatVersion != 3;
        if (file.format.bigEndian || !keepPadding)
            stored.data =
                ConvertStoredData(described.typeTree, stored.data, file.format.bigEndian, keepPadding);
        if (file.typeTrees)
        {
            // A file stores one layout per class, which script components
            // share whatever their scripts.
            const auto [stored, added] = contents.typeTrees.emplace(described.classID, described.typeTree);
            if (!added && !TypeTree::HasSameLayout(stored->second, described.typeTree))
                throw BuildError("the objects of class " + object.GetClassName() + " in the file '" +
                                 file.outputPath +
                                 "' have different layouts (scripts with other fields): such a file is "
                                 "written without type trees (\"typeTrees\": false)");
        }
        contents.objects.push_back(std::move(stored));
    }
    g_WritingFile = nullptr;
    return BuildSerializedFileImage(contents);
}

// Script fields given to a component whose script's class is missing could
// only fail field by field, in words about the engine's class.
void CheckScriptFieldsHaveAClass(const DescribedObject& described, const DescribedFile& file,
                                 const std::vector<DescribedFile>& files, const std::set<int>& unboundScripts)
{
    if (!described.fields.is_object())
        return;
    const DescribedObject* script = FindReferenced(described.fields.value("m_Script", json()), file, files);
    if (script == nullptr || unboundScripts.count(script->instanceID) == 0)
        return;
    for (const auto& [name, value] : described.fields.items())
    {
        auto isNamed = [&name](const TypeTree& child) { return child.m_Name == name; };
        if (std::none_of(described.typeTree.m_Children.begin(), described.typeTree.m_Children.end(), isNamed))
            throw ObjectBuildError(DescribeObject(described, file, files) + " sets the field '" + name +
                                   "' of a script class that the assembly '" +
                                   StringField(*script, "m_AssemblyName") + "' does not have");
    }
}

// A game object's components are listed by class ID: one of a class the
// player does not have would never load.
void CheckComponentClassIDs(const DescribedObject& described, const DescribedFile& file,
                            const std::vector<DescribedFile>& files)
{
    if (described.classID != Object::GetClassIDByNameString("GameObject") || !described.fields.is_object())
        return;
    const auto components = described.fields.find("m_Component");
    if (components == described.fields.end() || !components->is_array())
        return;
    for (const json& component : *components)
    {
        const auto classID = component.is_object() ? component.find("first") : component.end();
        if (classID == component.end() || !classID->is_number_integer())
            continue;
        const ClassRecord* record = Object::FindClassRecord(classID->get<int>());
        if (record == nullptr ||
            !Object::IsDerivedFromClassID(record->classID, Object::GetClassIDByNameString("Component")))
            throw BuildError(DescribeObject(described, file, files) + " lists a component of class ID " +
                             std::to_string(classID->get<SInt64>()) + ", which is no component class");
    }
}

void WriteFile(const std::string& path, const std::vector<UInt8>& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw BuildError("the file '" + path + "' cannot be written");
}

// The game's script manager lists every script asset (after those the
// description names), so that the unused-asset pass, which keeps what the
// managers reach, never frees a script a CreateInstance by name needs later.
void ListScriptsInManagers(std::vector<DescribedFile>& files)
{
    const int managerClassID = Object::GetClassIDByNameString("MonoManager");
    const int scriptClassID = Object::GetClassIDByNameString("MonoScript");
    json scripts = json::array();
    for (const DescribedFile& file : files)
    {
        for (const DescribedObject& described : file.objects)
        {
            if (described.classID == scriptClassID)
                scripts.push_back({{"file", file.streamPath}, {"id", described.localID}});
        }
    }
    if (scripts.empty())
        return;
    for (DescribedFile& file : files)
    {
        for (DescribedObject& described : file.objects)
        {
            if (described.classID != managerClassID || !described.fields.is_object())
                continue;
            json& listed = described.fields["m_Scripts"];
            if (listed.is_null())
                listed = json::array();
            // Anything else is reported as a wrong value with the fields.
            if (listed.is_array())
                listed.insert(listed.end(), scripts.begin(), scripts.end());
        }
    }
}

constexpr const char* kBuiltinResourcesStreamPath = "library/mivra default resources";

// An asset of the engine's source tree or of the build, named as the table
// of built-in resources names it: a shader's source, or the fields in JSON of
// a material (its shader given by the shader's resource name), a mesh or a
// texture. A baked font's file holds the fields of several assets of one
// name, by class.
struct BuiltinAsset
{
    std::string fileName;
    // Listed in the shader manager; empty for other assets.
    std::string shaderName;
    DescribedObject object;
};

std::string ReadBuiltinText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (!in.is_open() || in.bad())
        throw BuildError("the built-in asset '" + path.string() + "' cannot be read");
    return text.str();
}

// The name after the leading comments: Shader "<name>".
std::string BuiltinShaderName(const std::string& text, const std::string& fileName)
{
    std::size_t at = 0;
    for (;;)
    {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos || text.compare(at, 2, "//") != 0)
            break;
        at = text.find('\n', at);
    }
    const std::string keyword = "Shader \"";
    const std::size_t end = at == std::string::npos ? at : text.find('"', at + keyword.size());
    if (at == std::string::npos || text.compare(at, keyword.size(), keyword) != 0 || end == std::string::npos)
        throw BuildError("the built-in shader '" + fileName + "' does not begin with its name");
    return text.substr(at + keyword.size(), end - at - keyword.size());
}

SInt32 BuiltinLocalID(const std::string& name, const std::string& className)
{
    const SInt32 localID = FindBuiltinFileID(name.c_str(), className.c_str());
    if (localID == 0)
        throw BuildError("'" + name + "' is not a built-in " + className);
    return localID;
}

// The table's name of the asset in a file, its path within the assets
// folder it lies in: a file of fields in JSON adds ".json".
std::filesystem::path BuiltinResourceName(const std::filesystem::path& path,
                                          const std::filesystem::path& folder)
{
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(folder.lexically_normal());
    return relative.extension() == ".json" ? relative.parent_path() / relative.stem() : relative;
}

BuiltinAsset MakeBuiltinAsset(const std::string& fileName, const std::string& className)
{
    BuiltinAsset asset;
    asset.fileName = fileName;
    asset.object.localID = BuiltinLocalID(fileName, className);
    asset.object.classID = Object::GetClassIDByNameString(className.c_str());
    const ClassRecord* record = Object::FindClassRecord(asset.object.classID);
    if (record == nullptr || record->factory == nullptr)
        throw BuildError("the built-in asset '" + fileName + "' is a " + className +
                         ", which the builder cannot make");
    return asset;
}

json ParseBuiltinFields(const std::string& text, const std::string& fileName)
{
    json fields = json::parse(text, nullptr, false);
    if (!fields.is_object())
        throw BuildError("the built-in asset '" + fileName + "' does not hold the fields as a JSON object");
    return fields;
}

BuiltinAsset MakeBuiltinAssetWithFields(const std::string& fileName, const std::string& className,
                                        json fields)
{
    BuiltinAsset asset = MakeBuiltinAsset(fileName, className);
    const auto shader = fields.find("m_Shader");
    if (shader != fields.end() && shader->is_string())
        *shader = {{"file", kBuiltinResourcesStreamPath},
                   {"id", BuiltinLocalID(shader->get<std::string>(), "Shader")}};
    asset.object.fields = std::move(fields);
    return asset;
}

// The assets a file holds: one, or for a font one per class.
void ReadBuiltinFile(const std::filesystem::path& path, const std::string& fileName, const char* className,
                     std::vector<BuiltinAsset>& assets)
{
    const std::string text = ReadBuiltinText(path);
    if (std::strcmp(className, "Shader") == 0)
    {
        BuiltinAsset asset = MakeBuiltinAsset(fileName, className);
        asset.shaderName = BuiltinShaderName(text, fileName);
        asset.object.fields = {{"m_Name", asset.shaderName}, {"m_Script", text}};
        assets.push_back(std::move(asset));
        return;
    }
    json fields = ParseBuiltinFields(text, fileName);
    if (std::strcmp(className, "Font") != 0)
    {
        assets.push_back(MakeBuiltinAssetWithFields(fileName, className, std::move(fields)));
        return;
    }
    for (auto& [recordClass, recordFields] : fields.items())
    {
        if (!recordFields.is_object())
            throw BuildError("the built-in asset '" + fileName + "' holds no fields for its " + recordClass);
        assets.push_back(MakeBuiltinAssetWithFields(fileName, recordClass, std::move(recordFields)));
    }
}

// The engine's own assets, by file name: those of the sources, then those the
// build baked.
std::vector<BuiltinAsset> ReadBuiltinAssets()
{
    const std::map<std::string, const char*> classByExtension = {{".shader", "Shader"},
                                                                 {".mat", "Material"},
                                                                 {".fbx", "Mesh"},
                                                                 {".psd", "Texture2D"},
                                                                 {".ttf", "Font"}};
    std::vector<BuiltinAsset> assets;
    for (const char* folderPath : {MIVRA_BUILTIN_ASSETS_FOLDER, MIVRA_BAKED_ASSETS_FOLDER})
    {
        std::vector<std::filesystem::path> paths;
        std::error_code error;
        std::filesystem::recursive_directory_iterator folder(folderPath, error);
        if (error)
            throw BuildError(std::string("the built-in assets folder '") + folderPath + "' cannot be read");
        for (const auto& entry : folder)
        {
            if (classByExtension.count(BuiltinResourceName(entry.path(), folderPath).extension().string()) !=
                0)
                paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths)
        {
            const std::filesystem::path name = BuiltinResourceName(path, folderPath);
            ReadBuiltinFile(path, name.generic_string(), classByExtension.at(name.extension().string()),
                            assets);
        }
    }
    return assets;
}

// The built-in resources file the description names, or a new one in the
// resources folder beside "mainData".
DescribedFile& BuiltinResourcesFile(std::vector<DescribedFile>& files)
{
    const auto isNamed = [](const char* streamPath)
    { return [streamPath](const DescribedFile& file) { return file.streamPath == streamPath; }; };
    auto found = std::find_if(files.begin(), files.end(), isNamed(kBuiltinResourcesStreamPath));
    if (found != files.end())
        return *found;
    const auto mainData = std::find_if(files.begin(), files.end(), isNamed("mainData"));
    if (mainData == files.end())
        throw BuildError("the built-in shaders need the file 'mainData'");
    const std::string& path = mainData->outputPath;
    DescribedFile resources;
    resources.outputPath = path.substr(0, path.rfind('/') + 1) + "Resources/mivra default resources";
    resources.streamPath = kBuiltinResourcesStreamPath;
    files.push_back(resources);
    return files.back();
}

// With "builtinShaders": the engine's built-in assets go into the built-in
// resources file, and the shader manager lists the shaders by name.
void AddBuiltinAssets(std::vector<DescribedFile>& files)
{
    DescribedFile& resources = BuiltinResourcesFile(files);
    json listed = json::array();
    for (const BuiltinAsset& builtin : ReadBuiltinAssets())
    {
        const SInt32 localID = builtin.object.localID;
        const auto taken = [localID](const DescribedObject& object) { return object.localID == localID; };
        if (std::any_of(resources.objects.begin(), resources.objects.end(), taken))
            throw BuildError("the local ID " + std::to_string(localID) +
                             " of the built-in resources belongs to '" + builtin.fileName + "'");
        resources.objects.push_back(builtin.object);
        if (!builtin.shaderName.empty())
            listed.push_back({{"first", {{"file", kBuiltinResourcesStreamPath}, {"id", localID}}},
                              {"second", builtin.shaderName}});
    }
    std::sort(resources.objects.begin(), resources.objects.end(),
              [](const DescribedObject& a, const DescribedObject& b) { return a.localID < b.localID; });

    const int mapperClassID = Object::GetClassIDByNameString("ScriptMapper");
    bool mapped = false;
    for (DescribedFile& file : files)
    {
        for (DescribedObject& described : file.objects)
        {
            if (described.classID != mapperClassID)
                continue;
            if (!described.fields.is_object())
                throw BuildError("the ScriptMapper's fields must be an object");
            json& names = described.fields["m_Shaders"]["m_ObjectToName"];
            if (names.is_null())
                names = json::array();
            if (!names.is_array())
                throw BuildError("the ScriptMapper lists its shaders in an array");
            names.insert(names.end(), listed.begin(), listed.end());
            mapped = true;
        }
    }
    if (!mapped)
        throw BuildError("the built-in shaders need a ScriptMapper to list them");
}

// The managers the player reads from "mainData" at fixed local IDs: a game
// with scripts, which is one for the player, gets each one its description
// leaves out with its defaults, the script manager listing the assemblies.
void AddDefaultManagers(std::vector<DescribedFile>& files, const json& scripts)
{
    if (!scripts.is_object())
        return;
    const auto mainData = std::find_if(
        files.begin(), files.end(), [](const DescribedFile& file) { return file.streamPath == "mainData"; });
    if (mainData == files.end())
        return;
    const std::pair<SInt32, const char*> managers[] = {
        {1, "PlayerSettings"}, {2, "InputManager"},   {5, "ScriptMapper"},    {6, "MonoManager"},
        {7, "RenderManager"},  {12, "BuildSettings"}, {14, "QualitySettings"}};
    for (const auto& [localID, className] : managers)
    {
        const bool described =
            std::any_of(mainData->objects.begin(), mainData->objects.end(),
                        [localID](const DescribedObject& object) { return object.localID == localID; });
        if (described)
            continue;
        DescribedObject manager;
        manager.localID = localID;
        manager.classID = Object::GetClassIDByNameString(className);
        manager.fields = json::object();
        if (localID == 6)
            manager.fields["m_AssemblyNames"] = scripts.value("assemblies", json::array());
        // Before the first object with a greater local ID: the stored table is in ascending order.
        const auto after =
            std::find_if(mainData->objects.begin(), mainData->objects.end(),
                         [localID](const DescribedObject& object) { return object.localID > localID; });
        mainData->objects.insert(after, std::move(manager));
    }
}

// A game whose player settings leave out its product name is named after
// its description, so that games do not share one preferences folder and
// window title.
void NameTheGame(std::vector<DescribedFile>& files, const std::string& gameName)
{
    if (gameName.empty())
        return;
    const int settingsClassID = Object::GetClassIDByNameString("PlayerSettings");
    for (DescribedFile& file : files)
    {
        for (DescribedObject& described : file.objects)
        {
            if (file.streamPath == "mainData" && described.classID == settingsClassID &&
                described.fields.is_object() && !described.fields.contains("productName"))
                described.fields["productName"] = gameName;
        }
    }
}

// With `allowDangling`, for games of damaged data, components of unknown
// classes and references to objects a described file lacks are written as
// given.
void Build(std::vector<DescribedFile>& files, const std::string& outputFolder,
           const std::function<std::set<int>()>& bindScripts, bool allowDangling)
{
    ListScriptsInManagers(files);
    DescribedReferences references(allowDangling);
    for (DescribedFile& file : files)
    {
        for (DescribedObject& described : file.objects)
        {
            if (!allowDangling)
                CheckComponentClassIDs(described, file, files);
            described.instanceID = references.AddDescribed({file.streamPath, described.localID});
            described.object = CreateDefaultObject(described.classID, described.instanceID);
            GenerateTypeTree(*described.object, described.typeTree, kNoTransferInstructionFlags);
        }
    }
    for (DescribedFile& file : files)
    {
        for (DescribedObject& described : file.objects)
        {
            if (!described.object->IsMonoBehaviour())
                SetFieldValues(described, described.fields, file, files, references, false);
        }
    }
    const std::set<int> unboundScripts = bindScripts ? bindScripts() : std::set<int>();
    // Every script instance is made before any script field is set: a field
    // set to a script component or script asset takes that one's instance,
    // wherever it lies.
    for (DescribedFile& file : files)
    {
        for (DescribedObject& described : file.objects)
        {
            if (described.object->IsMonoBehaviour())
            {
                CheckScriptFieldsHaveAClass(described, file, files, unboundScripts);
                SetScriptComponentOwnValues(described, file, files, references);
            }
        }
    }
    for (DescribedFile& file : files)
    {
        for (DescribedObject& described : file.objects)
        {
            if (described.object->IsMonoBehaviour())
                SetFieldValues(described, described.fields, file, files, references, false);
        }
    }
    SetSerializedReferenceFunctions(&DescribedInstanceIDToReference, &NoInstanceID);
    for (DescribedFile& file : files)
        WriteFile(outputFolder + "/" + file.outputPath, BuildFileImage(file, references));
}

void DestroyObjects(std::vector<DescribedFile>& files)
{
    for (DescribedFile& file : files)
    {
        // A game object takes its components with it.
        for (DescribedObject& described : file.objects)
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(described.instanceID));
    }
}
} // namespace

Object* CreateDefaultObject(int classID, int instanceID)
{
    Object* object = Object::CreateObjectByClassID(classID, instanceID, nullptr, kCreateObjectDefault);
    // It stands for a stored object: it follows no link to another on its
    // way out, which described data (a parent cycle) could make it do twice.
    object->SetIsPersistent(true);
    object->ResetToDefaults();
    return object;
}

bool BuildGameFolder(const json& description, const std::string& outputFolder,
                     const std::function<std::set<int>()>& bindScripts, const std::string& gameName)
{
    std::vector<DescribedFile> files;
    bool built = true;
    try
    {
        CheckKeys(description, {"files", "scripts", "builtinShaders", "allowDangling"}, "the game");
        const json list = description.value("files", json::array());
        if (!list.is_array())
            throw BuildError("the game lists its files in an array");
        for (const json& file : list)
            files.push_back(ParseFile(file));
        AddDefaultManagers(files, description.value("scripts", json()));
        NameTheGame(files, gameName);
        if (GetSetting<bool>(description, "builtinShaders", false, "the game"))
            AddBuiltinAssets(files);
        Build(files, outputFolder, bindScripts,
              GetSetting<bool>(description, "allowDangling", false, "the game"));
    }
    catch (const BuildError& error)
    {
        ErrorString(std::string("The game folder cannot be built: ") + error.what() + ".");
        built = false;
    }
    SetSerializedReferenceFunctions(nullptr, nullptr);
    g_WritingFile = nullptr;
    DestroyObjects(files);
    return built;
}

bool ReadGameDescription(const char* path, json& description)
{
    std::ifstream in(path);
    description = json::parse(in, nullptr, false);
    if (!in.is_open() || description.is_discarded())
    {
        ErrorString(std::string("The game description '") + path + "' is not readable JSON.");
        return false;
    }
    return true;
}
