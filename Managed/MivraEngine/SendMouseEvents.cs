namespace MivraEngine
{
    // Called by the player loop once per frame; the mouse messages to
    // scripts come with the input and camera bindings.
    internal static class SendMouseEvents
    {
        private static void DoSendMouseEvents()
        {
        }
    }
}
