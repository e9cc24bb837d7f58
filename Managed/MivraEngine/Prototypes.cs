using System.Runtime.InteropServices;

namespace MivraEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
    }

    // A kind of tree: the prefab its mesh and materials come from.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
        internal GameObject m_Prefab;
        internal float m_BendFactor = 1;

        public GameObject prefab { get { return m_Prefab; } set { m_Prefab = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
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
