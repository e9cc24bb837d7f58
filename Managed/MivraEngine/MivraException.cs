using System;

namespace MivraEngine
{
    // What the engine raises into a script that misuses it.
    public class MivraException : Exception
    {
        public MivraException()
        {
        }

        public MivraException(string message) : base(message)
        {
        }

        public MivraException(string message, Exception innerException) : base(message, innerException)
        {
        }
    }
}
