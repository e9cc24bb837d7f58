#pragma once
// A preload operation that reads the whole bench level on the loading thread
// and waits until the main thread has woken it.

#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "bench/PersistentBenchSupport.h"

class ReadBenchLevelOperation : public PreloadManagerOperation
{
public:
    // A blocking one makes the frame wait, as a blocking level load does.
    explicit ReadBenchLevelOperation(bool blocking) : m_Blocking(blocking) {}

    void Perform() override
    {
        PersistentManager& manager = *GetPersistentManager();
        manager.LoadFileCompletelyThreaded(kBenchLevelName, nullptr, nullptr, false, nullptr);
        manager.WaitForThreadedIntegration();
        SetProgress(1.0f);
        MarkDone();
    }
    bool IsBlocking() const override { return m_Blocking; }

private:
    const bool m_Blocking;
};
