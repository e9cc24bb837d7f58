using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // What StartCoroutine hands out; yielding it waits for the coroutine.
    public partial class Coroutine
    {
        ~Coroutine()
        {
            ReleaseCoroutine();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseCoroutine();
    }
}
