/*
 * Attaches the base engine classes to the class table in a single call. A base need not precede
 * its derived classes here, since RegisterClassRecordOf registers a base that has no record yet
 * first.
 */
#include "Runtime/BaseClasses/BaseClassesRegistration.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tags.h"

void AttachBaseClassesClasses()
{
    AttachClass<GameObject>();
    AttachClass<Component>();
    AttachClass<LevelGameManager>();
    AttachClass<GlobalGameManager>();
    AttachClass<Behaviour>();
    AttachClass<GameManager>();
    AttachClass<EditorExtension>();
    AttachClass<NotificationManager>();
    AttachClass<TagManager>();
    AttachClass<NamedObject>();
}
