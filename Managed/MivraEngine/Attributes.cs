using System;
using System.Collections.Generic;

namespace MivraEngine
{
    // Stores a non-public field of a script.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    // Stores every non-public field of the script class that carries it.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute
    {
    }

    // The components a script needs on its game object: adding the script
    // adds them first, and they cannot be removed while it is there.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true, Inherited = true)]
    public sealed class ComponentRequirement : Attribute
    {
        public readonly Type[] components;

        public ComponentRequirement(params Type[] components)
        {
            this.components = components;
        }
    }

    internal static class AttributeHelperEngine
    {
        // The component types a script class and its bases require, the
        // class's own first; null when none.
        private static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = new List<Type>();
            for (Type type = klass; type != null; type = type.BaseType)
            {
                foreach (object attribute in type.GetCustomAttributes(typeof(ComponentRequirement), false))
                {
                    Type[] components = ((ComponentRequirement)attribute).components;
                    if (components != null)
                        required.AddRange(components);
                }
            }
            return required.Count > 0 ? required.ToArray() : null;
        }

        private static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }
    }
}
