/*
 * Tracks temporary render textures by instance ID in two containers: m_Taken while a caller has
 * the texture, m_FreeList with a frame stamp once it has been released. GetTempBuffer moves a
 * matching ID from free to taken or makes a new texture, and ReleaseTempBuffer moves it back.
 * GarbageCollectTempBuffers advances the frame count that the stamps are measured against, so
 * entries age only when it is called.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr int kMaxFreeFrames = 15;
constexpr int kTempBufferHideFlags = 4;

CurrentCameraRectProvider g_CurrentCameraRect = nullptr;
std::unique_ptr<RenderBufferManager> g_Manager;

RenderTexture* FindRenderTexture(int instanceID)
{
    return CastWithClassTest<RenderTexture>(Object::GetOrLoadObjectByInstanceID(instanceID));
}

// Rounded to the nearest pixel; negative and NaN sizes give 0.
int CameraPixels(float size)
{
    if (!(size > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2^31, so anything that reaches lround still fits an
    // int.
    return size >= 2147483520.0f ? 2147483520 : int(std::lround(size));
}

void DestroyRenderTexture(int instanceID)
{
    if (RenderTexture* texture = FindRenderTexture(instanceID))
        DestroyObjectLocked(texture);
}
} // namespace

void SetCurrentCameraRectProvider(CurrentCameraRectProvider provider)
{
    g_CurrentCameraRect = provider;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                  bool cubemap, bool powerOfTwo)
{
    if (width < 1 || height < 1)
    {
        Rectf camera;
        // A cube map cannot take its size from the camera, so a side below 1 fails for it at once.
        if (cubemap || g_CurrentCameraRect == nullptr || !g_CurrentCameraRect(camera))
            return nullptr;
        if (width == -1)
            width = CameraPixels(camera.width);
        if (height == -1)
            height = CameraPixels(camera.height);
    }
    else if (cubemap && ((width & (width - 1)) != 0 || width != height))
        return nullptr;

    for (auto entry = m_FreeList.begin(); entry != m_FreeList.end(); ++entry)
    {
        // An entry whose texture is gone is passed over here and stays in the list until garbage
        // collection drops it.
        RenderTexture* texture = entry->instanceID != 0 ? FindRenderTexture(entry->instanceID) : nullptr;
        if (texture == nullptr || texture->GetDepthFormat() != depthFormat ||
            texture->GetColorFormat() != colorFormat || texture->IsCubemap() != cubemap ||
            texture->IsPowerOfTwo() != powerOfTwo || texture->GetHeight() != height ||
            texture->GetWidth() != width)
            continue;
        // The ID is read before erase invalidates the entry, and the function returns without
        // touching the iterator again.
        m_Taken.insert(entry->instanceID);
        m_FreeList.erase(entry);
        return texture;
    }

    ++m_NameCounter;
    auto* texture = static_cast<RenderTexture*>(
        Object::CreateObjectByClassID(RenderTexture::kClassID, 0, nullptr, kCreateObjectDefault));
    // The size and format setters refuse changes once surfaces exist, so the whole description is
    // set before anything creates them.
    texture->ResetToDefaults();
    texture->SetIsPowerOfTwo(powerOfTwo);
    texture->SetHideFlags(kTempBufferHideFlags);
    texture->SetName(("TempBuffer " + std::to_string(m_NameCounter)).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetCubemap(cubemap);
    // Mode 4 does not contain the bit of value 2, so this call does not link the texture into the
    // render texture list; the constructor has done that.
    texture->OnAfterLoad(4);
    m_Taken.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int instanceID = texture->GetInstanceID();
    // An ID that is not taken, including one released a moment ago, is turned away here, so a
    // texture does not enter the free list twice.
    if (m_Taken.erase(instanceID) == 0)
    {
        ReportLogMessage("Attempting to release RenderTexture that were not gotten as a temp buffer", 0,
                         "Runtime/Graphics/RenderBufferManager", 186, kLogModeError, instanceID, 0);
        return;
    }
    m_FreeList.push_back({m_FrameCounter, instanceID});
}

void RenderBufferManager::GarbageCollectTempBuffers()
{
    ++m_FrameCounter;
    for (auto entry = m_FreeList.begin(); entry != m_FreeList.end();)
    {
        // An entry stamped 100 is kept while the counter is at most 115 and destroyed at 116. A
        // stamp ahead of the counter also counts as expired.
        if (m_FrameCounter - entry->frame <= kMaxFreeFrames && m_FrameCounter >= entry->frame)
        {
            ++entry;
            continue;
        }
        DestroyRenderTexture(entry->instanceID);
        entry = m_FreeList.erase(entry);
    }
}

void RenderBufferManager::ReleaseAllTempBuffers()
{
    // Textures still in use go too, so pointers that callers hold from GetTempBuffer are invalid
    // afterwards.
    for (int instanceID : m_Taken)
        DestroyRenderTexture(instanceID);
    m_Taken.clear();
    for (const FreeEntry& entry : m_FreeList)
        DestroyRenderTexture(entry.instanceID);
    m_FreeList.clear();
}

void InitializeRenderBufferManager()
{
    g_Manager = std::make_unique<RenderBufferManager>();
}

void CleanupRenderBufferManager()
{
    g_Manager.reset();
}

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return g_Manager.get();
}

RenderBufferManager& GetRenderBufferManager()
{
    // There is no null test, so this may be called only between InitializeRenderBufferManager and
    // CleanupRenderBufferManager.
    return *g_Manager;
}
