#pragma once
// Classes kept only so that their IDs stay known and stored objects of
// these kinds still load; they do nothing.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"

class Filter : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Filter, Component, 16)
    Filter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class Pipeline : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Pipeline, Component, 17)
    MIVRA_DECLARE_SERIALIZE()
    Pipeline(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class PipelineManager : public LevelGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(PipelineManager, LevelGameManager, 31)
    MIVRA_DECLARE_SERIALIZE()
    PipelineManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};
