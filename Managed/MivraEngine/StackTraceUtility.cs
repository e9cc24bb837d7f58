using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace MivraEngine
{
    // Stack traces in the form the engine's log reads: one frame a line,
    // "Namespace.Class:Method(Type,Type) (at file:line)" when the frame has
    // debug symbols.
    public static class StackTraceUtility
    {
        private static string s_ProjectFolder = "";
        private static readonly Assembly s_EngineAssembly = typeof(StackTraceUtility).Assembly;

        internal static void SetProjectFolder(string folder)
        {
            s_ProjectFolder = folder ?? "";
        }

        // The caller's stack, without this method's own frame.
        public static string ExtractStackTrace()
        {
            return FormatFrames(new StackTrace(1, true));
        }

        internal static void ExtractStringFromExceptionInternal(object exception, out string message,
                                                                out string stackTrace)
        {
            message = "";
            stackTrace = "";
            Exception outer = exception as Exception;
            if (outer == null)
                return;
            message = Describe(outer);
            StringBuilder trace = new StringBuilder(FormatFrames(new StackTrace(outer, true)));
            for (Exception inner = outer.InnerException; inner != null; inner = inner.InnerException)
            {
                trace.Append("Caused by ").Append(Describe(inner)).Append('\n');
                trace.Append(FormatFrames(new StackTrace(inner, true)));
            }
            stackTrace = trace.ToString();
        }

        // The trace for display: file paths below the project folder become
        // relative to it.
        internal static string PostprocessStacktrace(string stackTrace, bool stripEngineInternalInformation)
        {
            if (stackTrace == null)
                return "";
            if (s_ProjectFolder.Length == 0)
                return stackTrace;
            return stackTrace.Replace("(at " + s_ProjectFolder, "(at ");
        }

        private static string Describe(Exception exception)
        {
            string message = exception.Message;
            string name = exception.GetType().Name;
            return string.IsNullOrEmpty(message) ? name : name + ": " + message;
        }

        private static string FormatFrames(StackTrace trace)
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < trace.FrameCount; i++)
            {
                StackFrame frame = trace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type != null)
                    text.Append(type.FullName).Append(':');
                text.Append(method.Name).Append('(');
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p > 0)
                        text.Append(", ");
                    text.Append(parameters[p].ParameterType.Name);
                }
                text.Append(')');
                // The engine library's own frames name no file, so that a
                // report points at the script line that made it.
                string file = type != null && type.Assembly == s_EngineAssembly ? null : frame.GetFileName();
                if (!string.IsNullOrEmpty(file))
                    text.Append(" (at ").Append(file.Replace('\\', '/')).Append(':')
                        .Append(frame.GetFileLineNumber()).Append(')');
                text.Append('\n');
            }
            return text.ToString();
        }
    }
}
