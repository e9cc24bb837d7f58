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
        // Called by the engine for every log entry while scripts listen; the
        // listening comes with the application bindings.
        private static void CallLogCallback(string logString, string stackTrace, LogType type)
        {
        }
    }
}
