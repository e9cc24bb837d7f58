/*
 * Passes the InputManager type to AttachClass, the class table's registration template.
 */
#include "Runtime/Input/InputRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Input/InputManager.h"

void AttachInputClasses()
{
    AttachClass<InputManager>();
}
