using System;
using System.Runtime.CompilerServices;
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

    // The control IDs of one behaviour's GUI or of the in-game windows.
    [StructLayout(LayoutKind.Sequential)]
    internal class IDList
    {
        internal IntPtr m_Ptr;

        internal IDList(IntPtr record)
        {
            m_Ptr = record;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int CalculateNextFromHintList(IntPtr list, int hint);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_SkipToControlID(IntPtr list, int controlID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ResetIdx(IntPtr list);
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InternalDestroy();

        ~AsyncOperation()
        {
            InternalDestroy();
        }

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int priority
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;

        // Loaded from the bundle once the request is done.
        public Object asset
        {
            get { return m_AssetBundle.Load(m_Path, m_Type); }
        }
    }
}
