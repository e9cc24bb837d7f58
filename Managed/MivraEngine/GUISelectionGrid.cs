using System;

namespace MivraEngine
{
    // Rows of buttons of which one is selected: a click selects its button.
    public partial class GUI
    {
        static readonly int s_SelectionGridHint = "SelectionGrid".GetHashCode();

        public static int Toolbar(Rect position, int selected, string[] texts)
        {
            return Toolbar(position, selected, Contents(texts), skin.button);
        }

        public static int Toolbar(Rect position, int selected, GUIContent[] contents)
        {
            return Toolbar(position, selected, contents, skin.button);
        }

        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            CheckGrid(contents, 1);
            return SelectionGrid(position, selected, contents, contents.Length, style);
        }

        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount)
        {
            return SelectionGrid(position, selected, Contents(texts), xCount, skin.button);
        }

        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount)
        {
            return SelectionGrid(position, selected, contents, xCount, skin.button);
        }

        // xCount buttons a row, each an equal share of the rectangle.
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount,
                                        GUIStyle style)
        {
            CheckGrid(contents, xCount);
            int rows = (contents.Length + xCount - 1) / xCount;
            float width = position.width / xCount, height = position.height / rows;
            for (int i = 0; i < contents.Length; ++i)
            {
                Rect cell = new Rect(position.x + i % xCount * width, position.y + i / xCount * height, width,
                                     height);
                if (Clicked(cell, contents[i] ?? GUIContent.Temp(""), style, s_SelectionGridHint, i == selected))
                {
                    selected = i;
                    s_Changed = true;
                }
            }
            return selected;
        }

        internal static void CheckGrid(GUIContent[] contents, int xCount)
        {
            if (contents == null || contents.Length == 0)
                throw new ArgumentException("A toolbar or selection grid needs at least one button");
            if (xCount < 1)
                throw new ArgumentException("A selection grid needs at least one button a row, not " + xCount);
        }

        internal static GUIContent[] Contents(string[] texts)
        {
            if (texts == null)
                return null;
            GUIContent[] contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }
    }
}
