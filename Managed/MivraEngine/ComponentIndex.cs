using System;

namespace MivraEngine
{
    // The indexers of the value types, whose float fields lie one after another.
    internal static class ComponentIndex
    {
        internal static int Checked(int index, int count, string typeName)
        {
            if (index < 0 || index >= count)
                throw new IndexOutOfRangeException("Invalid " + typeName + " index!");
            return index;
        }
    }
}
