using System.Runtime.InteropServices;

namespace MivraEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class SplatPrototype
    {
    }

    public sealed class Terrain : Behaviour
    {
        internal static void CullAllTerrains(int cullingMask)
        {
        }

        internal static void CullAllTerrainsShadowCaster(Light light)
        {
        }
    }
}
