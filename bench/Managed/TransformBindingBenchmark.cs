using System.Runtime.CompilerServices;
using MivraEngine;

namespace MivraBench
{
    // Script loops over the transform's position through its internal calls.
    public static class TransformBindingBenchmark
    {
        // Takes the arguments of INTERNAL_get_position and does nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void EmptyCall(Transform target, out Vector3 value);

        public static float CallEmpty(Transform target, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
            {
                Vector3 value;
                EmptyCall(target, out value);
                sum += value.x;
            }
            return sum;
        }

        public static float GetPosition(Transform target, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
                sum += target.position.x;
            return sum;
        }

        public static float DetachChildren(Transform target, int count)
        {
            target.DetachChildren();
            return target.childCount;
        }

        public static float SetAndGetPosition(Transform target, int count)
        {
            float sum = 0;
            Vector3 position = new Vector3();
            for (int i = 0; i < count; i++)
            {
                position.x = i;
                target.position = position;
                sum += target.position.x;
            }
            return sum;
        }
    }
}
