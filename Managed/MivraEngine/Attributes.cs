using System;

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

    internal static class AttributeHelperEngine
    {
        // The component types a script class requires; none yet.
        private static Type[] GetRequiredComponents(Type klass)
        {
            return null;
        }

        private static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }
    }
}
