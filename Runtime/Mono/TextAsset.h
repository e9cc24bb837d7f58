#pragma once
// An asset holding a text or a block of bytes, with a path name. Scripts read
// it as a string or as bytes; scripts and shaders keep their source in it.

#include "Runtime/BaseClasses/NamedObject.h"

#include <string>

class TextAsset : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, 49)
    MIVRA_DECLARE_SERIALIZE()

    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode);

    // Stores the content and marks the asset dirty. Unless the content is raw
    // data, text that the script runtime refuses as UTF-8 (looked at up to its
    // first NUL) keeps only its bytes below 127. The runtime must be running
    // then. Always true.
    virtual bool SetScript(const std::string& content, bool rawData);
    virtual bool SetScriptText(const std::string& text) { return SetScript(text, false); }
    // A name that a subclass takes from its content; empty here.
    virtual const std::string& GetDeclaredName() const;

    // Any bytes, NULs included.
    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& pathName);

protected:
    std::string m_Script;
    std::string m_PathName;
};
