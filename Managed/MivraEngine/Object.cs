using System;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    // Base of every engine object seen from scripts. Native code reads and
    // writes the first two fields, so their order and layout are fixed.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public int GetInstanceID()
        {
            return m_InstanceID;
        }
    }
}
