using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;
using MivraEngine;

// A class in the empty namespace.
public class GlobalScript
{
}

namespace MivraTests.Nested
{
    public class Deep
    {
    }
}

namespace MivraTests
{
    // Script code that the script runtime tests drive.
    public static class TestGame
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void RaiseException(int kind, string message);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void LogFromEngine(string message, int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void LogFromUnattachedThread(string message);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void FaultInEngine();

        [DllImport("MivraTestPlugin")]
        private static extern int MivraTestPluginAnswer();

        // The class and message of what the engine raised.
        public static string CatchRaised(int kind, string message)
        {
            try
            {
                RaiseException(kind, message);
                return "nothing was raised";
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        public static void Log(string message, int mode)
        {
            LogFromEngine(message, mode); // the logging line
        }

        public static void Throw(string message)
        {
            throw new MivraException(message); // the throwing line
        }

        public static void LogOnUnattachedThread(string message)
        {
            LogFromUnattachedThread(message);
        }

        public static void ThrowOnScriptThread(string message)
        {
            Thread thread = new Thread(() => { throw new InvalidOperationException(message); });
            thread.Start();
            thread.Join();
        }

        public static void StartForegroundThread()
        {
            Thread thread = new Thread(() => {
                while (true)
                    Thread.Sleep(10);
            });
            thread.Start();
        }

        public static int CommandLineArgumentCount()
        {
            return Environment.GetCommandLineArgs().Length;
        }

        public static void Fault()
        {
            FaultInEngine();
        }

        public static int CallPlugin()
        {
            return MivraTestPluginAnswer();
        }
    }
}
