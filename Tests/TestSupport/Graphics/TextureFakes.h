#pragma once
// A texture device that records what it is asked, and the smallest texture
// kind: a 2D (or other) texture of a given size whose reloads are counted.

#include "Runtime/Graphics/RenderSurfaceDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <map>
#include <set>
#include <vector>

class RecordingTextureDevice : public TextureDevice
{
public:
    struct Params
    {
        int textureID, dimension, filterMode, wrapMode, anisotropy;
        bool hasMipMaps;
    };
    struct Transform
    {
        int unit, dimension, texGen;
        bool identity;
        Matrix4x4f matrix;
    };

    // Installs itself as the device; the destructor restores the stand-in.
    RecordingTextureDevice();
    ~RecordingTextureDevice() override;

    int CreateTextureID() override { return m_NextID++; }
    bool TextureExists(int textureID) override { return existing.count(textureID) != 0; }
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         int format, int mipCount, bool fullUpload, int skipLevels, int usageMode) override;
    // Fills the rectangle with the readback pattern: red = screen column,
    // green = screen row, blue 7.
    void ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                       int destinationY) override;
    // Recorded as uploads with dimension 4 (width = face size, height 6) and
    // 3 (height = height x depth); the pixels are all the faces or slices of level 0.
    void UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace, int faceSize,
                           int format, int mipCount) override;
    void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                         int format, int mipCount) override;
    TextureCaps GetTextureCaps() override { return caps; }
    // Recorded as an upload that is not full, of one level.
    void UploadTextureSubData2D(int textureID, int mipLevel, int x, int y, int width, int height,
                                const std::uint8_t* data, int format) override;
    void DeleteTexture(int textureID) override
    {
        existing.erase(textureID);
        deleted.push_back(textureID);
    }
    void SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode, int anisotropy,
                          bool hasMipMaps) override
    {
        params.push_back({textureID, dimension, filterMode, wrapMode, anisotropy, hasMipMaps});
    }
    void SetTexture(int unit, int textureID, int dimension) override;
    void ActivateTextureUnit(int unit) override { activeUnit = unit; }
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity,
                             const Matrix4x4f& matrix) override
    {
        transforms.push_back({unit, dimension, texGen, identity, matrix});
    }
    void SetTextureBias(int unit, float bias) override { biases.push_back({unit, bias}); }
    bool HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override
    {
        return m_Stamps[unit] == stamp;
    }
    void SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override { m_Stamps[unit] = stamp; }
    void SetTextureScaleOffset(int propertyID, const Vector4f& scaleOffset) override
    {
        published[propertyID] = scaleOffset;
        ++publishCount;
    }

    // Forgets every recorded call (not the stamps or textures).
    void ClearCalls();

    struct Upload
    {
        int textureID, dimension, width, height, format, mipCount;
        bool fullUpload;
        int skipLevels, usageMode;
        // The bytes of level 0; of every level for a volume.
        std::vector<std::uint8_t> pixels;
    };

    // Everything by default; tests switch capabilities off here.
    TextureCaps caps{true, true, true, true, 4096};
    std::set<int> existing;
    std::vector<Upload> uploads;
    std::vector<int> deleted;
    // (x, y, width, height, destination x, destination y) of each readback.
    std::vector<std::vector<int>> readbacks;
    std::vector<Params> params;
    // (unit, texture ID, dimension) of each bind.
    std::vector<std::vector<int>> binds;
    std::vector<Transform> transforms;
    std::vector<std::pair<int, float>> biases;
    std::map<int, Vector4f> published;
    int publishCount = 0;
    int activeUnit = -1;

private:
    int m_NextID = 1000;
    TextureUnitStamp m_Stamps[kMaxTextureUnits];
};

// A render-surface device that keeps its surfaces as records, with every
// capability on and a largest size of 2048 until a test changes them. It
// cannot make a depth-only colour surface on a texture (a format it lacks).
class FakeRenderSurfaceDevice : public RenderSurfaceDevice
{
public:
    struct Surface
    {
        int textureID, width, height, format;
        bool powerOfTwo, cubeMap, mipMaps, color, shadowMap;
        int bytes;
    };

    // Installs itself as the device; the destructor restores the stand-in.
    FakeRenderSurfaceDevice();
    ~FakeRenderSurfaceDevice() override;

    const RenderSurfaceCaps& GetCaps() override { return caps; }
    RenderSurface* CreateColorSurface(int textureID, int width, int height, int format, bool powerOfTwo,
                                      bool cubeMap, bool mipMaps, int& bytes) override;
    RenderSurface* CreateDepthSurface(int textureID, int width, int height, int depthFormat, bool powerOfTwo,
                                      bool shadowMap, int& bytes) override;
    void DestroySurface(RenderSurface*& surface) override;
    void SetRenderTargets(RenderSurface* color, RenderSurface* depth, int cubeFace) override;
    RenderSurface* GetActiveColorSurface() override { return activeColor; }
    RenderSurface* GetActiveDepthSurface() override { return activeDepth; }
    void SetViewport(int x, int y, int width, int height) override;
    void SetInvertProjectionMatrix(bool invert) override { invertProjection = invert; }
    void GrabIntoRenderTexture(RenderSurface* color, int x, int y, int width, int height) override;

    static const Surface& Get(const RenderSurface* surface)
    {
        return *reinterpret_cast<const Surface*>(surface);
    }

    RenderSurfaceCaps caps;
    RenderSurface* activeColor = nullptr;
    RenderSurface* activeDepth = nullptr;
    int liveSurfaces = 0;
    int memory = 0;
    int targetSwitches = 0;
    // The last viewport set, and how many were set.
    int viewport[4] = {-1, -1, -1, -1};
    int viewportCount = 0;
    bool invertProjection = false;
    // (x, y, width, height) of each grab.
    std::vector<std::vector<int>> grabs;
};

class TestTexture : public Texture
{
    MIVRA_DECLARE_OBJECT_CLASS(TestTexture, Texture, 195)

    TestTexture(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode) {}

    int GetDimension() const override { return dimension; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    bool HasMipMap() const override { return mipMaps; }
    void ReloadToGfxDevice() override;

    // Sets the size, texel size and UV scale and tells the users.
    void SetSize(int newWidth, int newHeight, Vector2f uvScale = Vector2f(1.0f, 1.0f));
    using Texture::SetUVScale;

    int dimension = kTexDim2D;
    int width = 4;
    int height = 4;
    bool mipMaps = false;
};

// The instance IDs of the textures reloaded since the last call, in order.
std::vector<int> TakeReloadedTextures();

// The object model with the texture classes (cube maps and volumes too), once per process.
void StartTextureModel();
// A new test texture; the caller destroys it.
TestTexture* NewTestTexture(int dimension = kTexDim2D, int width = 4, int height = 4);
