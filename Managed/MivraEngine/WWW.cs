using System;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    // A web download; the web-request bindings fill it in. Its first field
    // holds the native download.
    [StructLayout(LayoutKind.Sequential)]
    public partial class WWW
    {
        internal IntPtr m_Ptr;
    }
}
