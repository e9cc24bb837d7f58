using System;

namespace MivraTests
{
    public static class ScriptRaises
    {
        // What the call raised: its type and message, or "nothing".
        public static string Raised(Action call)
        {
            try
            {
                call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": '" + e.Message + "'";
            }
            return "nothing";
        }
    }
}
