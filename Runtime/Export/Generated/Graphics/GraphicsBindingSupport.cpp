/*
 * Looks up a shared script class by index through the Mono manager, if there is one.
 */
#include "Runtime/Export/Generated/Graphics/GraphicsBindingSupport.h"

#include "Runtime/Mono/MonoManager.h"

MonoClass* GetGraphicsCommonClass(int index)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(index) : nullptr;
}
