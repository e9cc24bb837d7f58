namespace MivraEngine
{
    // An in-game window as its last GUI.Window call left it: where it is,
    // what it shows, the function that fills it and its own layout.
    internal sealed class GUIWindow
    {
        internal readonly int id;
        internal Rect rect;
        // Moved by dragging since the script last placed it.
        internal bool moved;
        internal GUI.WindowFunction function;
        internal GUIContent title;
        internal GUIStyle style;
        // The layout pass of the last GUI.Window call.
        internal int generation;
        // The window's first control ID in the windows' ID list.
        internal int controlID;
        internal readonly GUILayoutUtility.LayoutCache layout = new GUILayoutUtility.LayoutCache();

        internal GUIWindow(int id)
        {
            this.id = id;
        }

        // The room for its controls, in the window's own coordinates.
        internal Rect ClientRect
        {
            get
            {
                RectOffset padding = style.padding;
                return new Rect(padding.left, padding.top, rect.width - padding.horizontal,
                                rect.height - padding.vertical);
            }
        }
    }
}
