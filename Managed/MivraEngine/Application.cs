using System.Runtime.CompilerServices;

namespace MivraEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    public sealed class Application
    {
        // The player quits at the end of the frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // Keeps the player running when called from OnApplicationQuit.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        // Written at the end of the frame; a relative path lands in the data
        // folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename);

        // Called by the engine for every log entry while scripts listen; the
        // listening comes with the application bindings.
        private static void CallLogCallback(string logString, string stackTrace, LogType type)
        {
        }
    }
}
