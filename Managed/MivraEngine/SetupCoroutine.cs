using System;
using System.Reflection;

namespace MivraEngine
{
    // Calls a method by reflection when the engine cannot pass its argument
    // directly; the argument is converted to the parameter's type.
    internal static class SetupCoroutine
    {
        private const BindingFlags kAnyInstance =
            BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.InvokeMethod;
        private const BindingFlags kAnyStatic =
            BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.InvokeMethod;

        public static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name, kAnyInstance, null, behaviour, arguments, null, null,
                                                    null);
        }

        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] arguments = variable != null ? new object[] { variable } : null;
            return klass.InvokeMember(name, kAnyStatic, null, null, arguments, null, null, null);
        }
    }
}
