namespace MivraEngine
{
    // Run once by the engine after the game's assemblies are loaded.
    internal static class ClassLibraryInitializer
    {
        private static void Init()
        {
        }
    }
}
