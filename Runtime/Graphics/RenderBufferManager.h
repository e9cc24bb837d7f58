#pragma once
// The pool of temporary render textures: a request is served by a free
// pooled texture of exactly the same description, else by a new one; a
// released texture returns to the pool and is destroyed once it has stayed
// free for more than 15 frames. Textures are held by instance ID, so one
// destroyed elsewhere is simply not found. Main thread only.

#include "Runtime/Allocator/MemoryPoolAllocator.h"

#include <list>
#include <set>

class RenderTexture;
struct Rectf;

// The current camera's pixel rectangle; false outside camera rendering.
// Set by the cameras.
using CurrentCameraRectProvider = bool (*)(Rectf& pixelRect);
void SetCurrentCameraRectProvider(CurrentCameraRectProvider provider);

class RenderBufferManager
{
public:
    RenderBufferManager() = default;
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // Width or height -1 is the current camera's; null without a camera for
    // it, or for a cube map that is not square and a power of two.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool cubemap,
                                 bool powerOfTwo);
    // Null does nothing; a texture not handed out is reported.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once per frame: destroys what was returned more than 15 frames ago.
    void GarbageCollectTempBuffers();
    // Destroys every texture the pool knows, taken or free.
    void ReleaseAllTempBuffers();

    int GetFreeCount() const { return int(m_FreeList.size()); }
    int GetTakenCount() const { return int(m_Taken.size()); }

private:
    struct FreeEntry
    {
        int frame;
        int instanceID;
    };

    std::list<FreeEntry, MemoryPoolAllocator<FreeEntry>> m_FreeList;
    std::multiset<int, std::less<int>, MemoryPoolAllocator<int>> m_Taken;
    int m_NameCounter = 0;
    int m_FrameCounter = 0;
};

void InitializeRenderBufferManager();
// Forgets the pool without destroying textures (they went with all objects).
void CleanupRenderBufferManager();
// Null before start-up and after clean-up.
RenderBufferManager* GetRenderBufferManagerPtr();
RenderBufferManager& GetRenderBufferManager();
