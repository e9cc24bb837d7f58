using System;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    // Classes whose first field the engine writes with the address of the
    // native record behind them.

    [StructLayout(LayoutKind.Sequential)]
    public partial class Coroutine
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AnimationCurve
    {
        internal IntPtr m_Ptr;
    }

    // The control IDs of one behaviour's GUI.
    [StructLayout(LayoutKind.Sequential)]
    internal class IDList
    {
        internal IntPtr m_Ptr;

        internal IDList(IntPtr record)
        {
            m_Ptr = record;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Event
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public class GUIStyle
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation
    {
        internal IntPtr m_Ptr;
    }

    public class AssetBundleRequest : AsyncOperation
    {
    }
}
