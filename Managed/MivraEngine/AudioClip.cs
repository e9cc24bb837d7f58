using System.Runtime.CompilerServices;

namespace MivraEngine
{
    public partial class AudioClip : Object
    {
        // Seconds; for a movie's sound the movie's duration, -1 while unknown.
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Sample frames; for a movie's sound the samples of all channels together.
        public extern int samples { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int channels { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A streamed clip tries again to open its stream on each read until it can.
        public extern bool isReadyToPlay { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
