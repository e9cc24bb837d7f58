using System.Runtime.CompilerServices;

namespace MivraBench
{
    // Script loops over internal calls that take a twin.
    public static class BindingBenchmark
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float NativeValue(MivraEngine.Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float EmptyCall(MivraEngine.Object target);

        public static float CallNativeValue(MivraEngine.Object target, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
                sum += NativeValue(target);
            return sum;
        }

        public static float CallEmpty(MivraEngine.Object target, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
                sum += EmptyCall(target);
            return sum;
        }
    }
}
