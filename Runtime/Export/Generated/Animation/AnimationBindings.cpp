#include "Runtime/Export/Generated/Animation/AnimationBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SampleAnimationClip.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptGameObjectAccess.h"
#include "Runtime/Mono/ScriptingBinding.h"

namespace
{
void SampleAnimation(MonoObject* self, MonoObject* clipObject, float time)
{
    AnimationClip& clip = *ScriptingObjectToNative<AnimationClip>(clipObject);
    GameObject& gameObject = ScriptGameObject(self);
    SampleAnimationClip(gameObject, clip, time, clip.GetWrapMode());
}
} // namespace

void RegisterAnimationBindings()
{
    RegisterInternalCall<&SampleAnimation>("MivraEngine.GameObject::SampleAnimation");
}
