using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // Curves that animate transforms, materials and script fields over time.
    public sealed partial class AnimationClip : Object
    {
    }

    public sealed partial class GameObject
    {
        // Writes the clip's curves at the time (wrapped by the clip's wrap
        // mode) onto this game object and its children.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(AnimationClip clip, float time);
    }
}
