using System;

namespace MivraEngine
{
    // Thrown to leave OnGUI at once; the GUI code takes it without a report.
    public sealed class ExitGUIException : Exception
    {
    }
}
