using System;
using System.Collections.Generic;
using System.Reflection;

// Prints the registration name of every internal call that an assembly
// declares, one a line, sorted: "Namespace.Class::Method".
public static class InternalCallList
{
    const BindingFlags kEveryMember = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                      BindingFlags.Static | BindingFlags.DeclaredOnly;

    public static int Main(string[] arguments)
    {
        if (arguments.Length != 1)
        {
            Console.Error.WriteLine("usage: InternalCallList.exe <assembly>");
            return 2;
        }
        List<string> names = new List<string>();
        foreach (Type type in Assembly.LoadFrom(arguments[0]).GetTypes())
        {
            List<MethodBase> methods = new List<MethodBase>(type.GetMethods(kEveryMember));
            methods.AddRange(type.GetConstructors(kEveryMember));
            foreach (MethodBase method in methods)
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add(type.FullName + "::" + method.Name);
            }
        }
        names.Sort(StringComparer.Ordinal);
        foreach (string name in names)
            Console.WriteLine(name);
        return 0;
    }
}
