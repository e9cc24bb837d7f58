// libFuzzer target over a Font read from any bytes in its stored layout, a
// grid, imported or dynamic font as the bytes say, woken with a texture of
// its own and laying out a string at the size and style the input picks,
// through the text layout of text meshes. Nothing may read outside its
// buffers, crash, hang or grow without bound.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshGenerator.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Utilities/MainThread.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachClass<Font>();
    RegisterAllClasses();
}

void StartOnce()
{
    static const bool started = []
    {
        RecordMainThread();
        InitializeObjectModel(&RegisterClasses);
        return true;
    }();
    (void)started;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Four bytes pick the layout's font size, style and character size and
    // the texture's side; two more are characters of the string; the rest
    // is the font.
    constexpr std::size_t kControlBytes = 6;
    if (size < kControlBytes)
        return 0;
    StartOnce();
    const int fontSize = data[0] % 64;
    const int style = data[1] % 4;
    const float characterSize = float(data[2]) / 16.0f;
    const int textureSide = 16 << (data[3] % 5);

    Font* font = NewObject<Font>();
    const std::vector<UInt8> bytes(data + kControlBytes, data + size);
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, kReadWriteFromSerializedFile,
                                             [&](StreamReadTransfer& reader)
                                             { font->DoStreamReadTransfer(reader); });
    Texture2D* texture = NewObject<Texture2D>();
    texture->InitTexture(textureSide, textureSide, kTexFormatAlpha8);
    font->SetTexture(texture);
    font->OnAfterLoad(1);

    std::string text = "Wide\tglyphs, A\xC3\xA9 and\nkerned AV pairs ";
    text += char(0x20 + data[4] % 0x5F);
    text += char(0x20 + data[5] % 0x5F);
    TextMeshGenerator layout;
    layout.SetFont(font);
    layout.SetText(text);
    layout.m_FontSize = fontSize;
    layout.m_FontStyle = style;
    layout.m_CharacterSize = characterSize;
    layout.m_Alignment = SInt16(data[1] / 4 % 3);
    layout.m_Anchor = SInt16(data[2] % 9);
    layout.m_TabSize = 4;
    layout.m_LineSpacing = 1;
    const std::vector<UInt16>& characters = layout.GetText();
    font->CacheCharactersForText(characters.data(), int(characters.size()), fontSize, UInt32(style));
    std::vector<TextVertex> vertices(characters.size() * 4);
    std::vector<UInt16> indices(characters.size() * 6);
    int vertexCount = 0;
    int indexCount = 0;
    AABB bounds;
    layout.Generate(vertices.data(), indices.data(), vertexCount, indexCount, bounds);

    DestroyObjectLocked(font);
    DestroyObjectLocked(texture);
    return 0;
}
