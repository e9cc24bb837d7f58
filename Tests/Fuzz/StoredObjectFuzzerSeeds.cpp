// Writes the seed inputs of the AnimationClip, Font and TerrainData fuzzers
// into the three folders it is given: clips, fonts and terrains of each kind
// in their stored layout, behind the control bytes each fuzzer reads first.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
void WriteSeed(const std::filesystem::path& path, const std::vector<UInt8>& control, Object& object)
{
    std::vector<UInt8> bytes;
    // The object is serialised into memory with its own write transfer, so a seed holds the same
    // layout that the fuzzer's read side expects.
    WriteToMemoryBuffer(bytes, kReadWriteFromSerializedFile,
                        [&](StreamWriteTransfer& transfer) { object.DoStreamWriteTransfer(transfer); });
    std::ofstream out(path, std::ios::binary);
    // The control bytes come first, with no length or separator before the object. Their number
    // must equal what the fuzzer consumes: eight for clips and terrains, six for fonts in the
    // calls below.
    out.write(reinterpret_cast<const char*>(control.data()), std::streamsize(control.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

template <class Value> KeyframeTpl<Value> Key(float time, const Value& value, const Value& slope)
{
    KeyframeTpl<Value> key(time, value);
    // One slope serves both sides, so the curve has no kink at the key.
    key.inSlope = key.outSlope = slope;
    return key;
}

// Like the other builders here, returns an object made by NewObject that nobody destroys; the
// program ends soon after writing it.
AnimationClip& TransformClip(bool compressed)
{
    AnimationClip& clip = *NewObject<AnimationClip>();
    clip.SetName("walk");
    clip.SetCompressed(compressed);
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "A";
    rotation.curve.AddKey(Key(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0)));
    // A quarter turn about y: the half angle is 45 degrees, whose sine and cosine are both 0.7071.
    rotation.curve.AddKey(Key(1.0f, Quaternionf(0, 0.7071f, 0, 0.7071f), Quaternionf(0, 0, 0, 0)));
    clip.GetRotationCurves().push_back(rotation);
    AnimationClip::Vector3Curve position;
    position.path = "";
    position.curve.AddKey(Key(0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    position.curve.AddKey(Key(0.5f, Vector3f(1, 2, 0), Vector3f(1, 0, 0)));
    position.curve.AddKey(Key(2.0f, Vector3f(3, 0, 1), Vector3f(0, 0, 0)));
    clip.GetPositionCurves().push_back(position);
    // The record was copied into the position curves, so changing its path here affects only the
    // scale curve, which reuses the same three keys.
    position.path = "A/B";
    clip.GetScaleCurves().push_back(position);
    AnimationClip::AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "Step";
    clip.AddEvent(event);
    return clip;
}

AnimationClip& FloatClip()
{
    AnimationClip& clip = *NewObject<AnimationClip>();
    clip.SetName("fade");
    clip.SetWrapMode(2);
    const auto add = [&](const char* path, SInt32 classID, const char* attribute)
    {
        AnimationClip::FloatCurve record;
        record.path = path;
        record.classID = classID;
        record.attribute = attribute;
        record.curve.AddKey(Key(0.0f, 0.0f, 1.0f));
        // The infinite slope puts a non-finite number into the stored clip, so the corpus starts
        // with one.
        record.curve.AddKey(Key(1.0f, 1.0f, std::numeric_limits<float>::infinity()));
        clip.GetFloatCurves().push_back(record);
    };
    // Two curves address the Transform class and one the Material class, so both class ids appear
    // in the seed.
    add("A", Transform::kClassID, "m_LocalPosition.y");
    add("A/B", Transform::kClassID, "m_LocalScale.x");
    add("", Material::kClassID, "_Color.a");
    return clip;
}

Font& GridFont()
{
    Font& font = *NewObject<Font>();
    font.SetName("grid");
    font.SetFontCount(16, 8);
    font.SetAsciiStartOffset(32);
    font.SetPerCharacterKerning({{'W', 1.5f}, {'i', 0.5f}});
    return font;
}

Font& ImportedFont()
{
    Font& font = *NewObject<Font>();
    font.SetName("imported");
    font.SetGridFont(false);
    font.SetConvertCase(1);
    font.SetFontSize(16);
    font.SetLineSpacing(18);
    for (int code = 'A'; code <= 'Z'; ++code)
    {
        CharacterInfo info;
        info.index = UInt32(code);
        // The 26 letters share a strip, each 1/26 wide: 'C' starts at 2/26, about 0.077. The
        // vertex rectangle below has a negative height, 14 units from its origin.
        info.uv = Rectf(float(code - 'A') / 26.0f, 0.5f, 1.0f / 26.0f, 0.5f);
        info.vert = Rectf(0, 0, 9, -14);
        info.width = 10;
        font.GetCharacterRects().push_back(info);
    }
    font.GetKerningValues() = {{{'A', 'V'}, -1.5f}, {{'W', 'A'}, -1.0f}};
    return font;
}

Font& DynamicFont(std::vector<std::string> names, std::vector<char> data)
{
    Font& font = *NewObject<Font>();
    font.SetName("dynamic");
    font.SetGridFont(false);
    font.SetConvertCase(Font::kDynamicFontConvertCase);
    font.SetFontSize(16);
    font.SetAscent(12);
    font.SetFontNames(std::move(names));
    font.SetFontData(std::move(data));
    return font;
}

std::vector<char> ReadBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    // If the file cannot be opened, the range is empty and so is the result; the seed is then
    // still written, with font names but no font data.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
} // namespace

// Hills of the given side with grass of two prototypes over its detail grid.
TerrainData& Terrain(int side, int detailResolution)
{
    TerrainData& terrain = *NewObject<TerrainData>();
    terrain.ResetToDefaults();
    Heightmap& heightmap = terrain.GetHeightmap();
    heightmap.SetResolution(side);
    // A side of n samples spans n - 1 cells, so side 33 gives 32 units and a spacing of 1.
    heightmap.SetSize(Vector3f(float(side - 1), 20.0f, float(side - 1)));
    // The width is read back from the heightmap instead of reusing `side`, so the buffer matches
    // what SetHeights is told.
    const int width = heightmap.GetWidth();
    std::vector<float> heights(std::size_t(width) * width);
    // The sine and cosine product stays within -1 and 1, so heights lie between 0.2 and 0.8. They
    // are stored row by row, with z as the row.
    for (int z = 0; z < width; ++z)
        for (int x = 0; x < width; ++x)
            heights[std::size_t(z) * width + x] =
                0.5f + 0.3f * std::sin(0.3f * float(x)) * std::cos(0.2f * float(z));
    heightmap.SetHeights(0, 0, width, width, heights.data(), false);
    DetailDatabase& details = terrain.GetDetailDatabase();
    details.SetDetailResolution(detailResolution, 8);
    std::vector<DetailPrototype> prototypes(2);
    // The second prototype differs from the default one in render mode, so the seed holds two
    // modes.
    prototypes[1].renderMode = 1;
    details.SetDetailPrototypes(prototypes);
    std::vector<int> grass(std::size_t(detailResolution) * detailResolution);
    // Densities run 0 to 6 and repeat: cell 6 holds 6 and cell 7 holds 0 again. Neither 32 nor 16
    // is a multiple of 7, so the pattern shifts from row to row.
    for (std::size_t i = 0; i < grass.size(); ++i)
        grass[i] = int(i % 7);
    // Layers 0 and 1 go with the two prototypes set above, which is why the prototypes are set
    // first. Both layers get the same densities.
    for (int layer = 0; layer < 2; ++layer)
        details.SetLayers(0, 0, detailResolution, detailResolution, layer, grass.data());
    return terrain;
}

int main(int argc, char** argv)
{
    // The program name and three folders make four; any other count exits with 2 before anything
    // is written.
    if (argc != 4)
        return 2;
    // The object model has to be running with these types before the first NewObject call.
    StartObjectModel<GameObject, Transform, Material, AnimationClip, Font, Texture2D, TerrainData>();
    const std::filesystem::path clips = argv[1];
    const std::filesystem::path fonts = argv[2];
    const std::filesystem::path terrains = argv[3];
    for (const std::filesystem::path& folder : {clips, fonts, terrains})
        std::filesystem::create_directories(folder);
    // Wrap mode, cut range and weight, then four sampling steps.
    WriteSeed(clips / "transforms", {2, 16, 40, 100, 8, 8, 16, 64}, TransformClip(false));
    WriteSeed(clips / "compressed", {12, 20, 30, 128, 40, 1, 2, 200}, TransformClip(true));
    WriteSeed(clips / "floats", {4, 0, 60, 60, 80, 20, 20, 20}, FloatClip());
    // Size, style, character size and texture side, then two characters.
    WriteSeed(fonts / "grid", {0, 0, 16, 3, 'W', 'i'}, GridFont());
    // 'A' and 'V' form a pair that ImportedFont gives kerning of -1.5, so this seed reaches a
    // kerned pair from the start.
    WriteSeed(fonts / "imported", {0, 4, 20, 2, 'A', 'V'}, ImportedFont());
    WriteSeed(fonts / "dynamic-installed", {24, 1, 16, 4, 'g', 'Q'}, DynamicFont({"DejaVu Sans"}, {}));
    WriteSeed(fonts / "dynamic-embedded", {12, 2, 16, 1, 'W', 'j'},
              DynamicFont({"Mivra Fuzz Font", "DejaVu Sans Light", "DejaVu Sans"},
                          ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf")));
    // Atlas sources and level of detail, two views, the detail density.
    WriteSeed(terrains / "hills", {0x12, 128, 200, 128, 10, 40, 250, 255}, Terrain(33, 32));
    WriteSeed(terrains / "small", {0x23, 0, 255, 0, 128, 128, 128, 100}, Terrain(17, 16));
    // A terrain with its defaults only: no heights, prototypes or detail layers are set after the
    // reset.
    TerrainData& empty = *NewObject<TerrainData>();
    empty.ResetToDefaults();
    WriteSeed(terrains / "empty", {1, 1, 2, 3, 4, 5, 6, 7}, empty);
    return 0;
}
