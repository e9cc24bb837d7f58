#include "Tools/GameBuilder/GameFolderClasses.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

void RegisterGameFolderClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachScriptHostClasses();
    RegisterAllClasses();
    SerializeTestAsset::AddClassCallbacks();
    Object::InitializeClassRegistry();
}
