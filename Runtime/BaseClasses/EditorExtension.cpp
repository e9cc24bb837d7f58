/*
 * Passes the allocator on to Object; the creation mode goes unused here.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(EditorExtension, kConcreteClass)

EditorExtension::EditorExtension(BaseAllocator* allocator, ObjectCreationMode) : Object(allocator) {}
