using System.Runtime.InteropServices;

namespace MivraEngine
{
    // A spring towards a target with damping: a hinge's spring, a wheel's suspension.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }
}
