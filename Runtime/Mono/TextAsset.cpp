/*
 * Keeps the content as given when it is raw data or well-formed text, and otherwise cuts it down
 * to bytes below 127.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/UTF8.h"

#include <cstring>
#include <mono/metadata/appdomain.h>

namespace
{
// As the runtime reads text: up to the first NUL.
bool IsScriptRuntimeText(const std::string& text)
{
    if (IsMonoRunning())
        return mono_string_new_wrapper(text.c_str()) != nullptr;
    return IsWellFormedUTF8(text.c_str(), std::strlen(text.c_str()));
}

std::string KeepBytesBelow127(const std::string& text)
{
    std::string kept;
    for (char byte : text)
    {
        // Where char is signed, byte 0xC3 would compare as -61 and be kept without the cast. The
        // bytes 61 C3 A9 62 come out as "ab".
        if (static_cast<unsigned char>(byte) < 127)
            kept += byte;
    }
    return kept;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(TextAsset, kConcreteClass)

template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kHideInEditorMask);
    transfer.Transfer(m_PathName, "m_PathName", kHideInEditorMask);
}

MIVRA_IMPLEMENT_SERIALIZE(TextAsset)

TextAsset::TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

bool TextAsset::SetScript(const std::string& content, bool rawData)
{
    m_Script = content;
    // Only the part before the first NUL is judged, but a refusal filters the whole content, the
    // bytes after the NUL included.
    if (!rawData && !IsScriptRuntimeText(content))
        m_Script = KeepBytesBelow127(content);
    SetDirty();
    return true;
}

const std::string& TextAsset::GetDeclaredName() const
{
    // Static, because the caller gets a reference that must outlive the call.
    static const std::string empty;
    return empty;
}

void TextAsset::SetPathName(const std::string& pathName)
{
    m_PathName = pathName;
    SetDirty();
}
