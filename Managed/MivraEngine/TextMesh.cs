using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // A text laid out as a mesh that the game object's MeshRenderer draws.
    public sealed partial class TextMesh : Component
    {
        // Setting the text, size or style lays the mesh out again only when the value changes.
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The built-in font when none is set; a new font shows at the next change.
        public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
