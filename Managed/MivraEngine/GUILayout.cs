using System;

namespace MivraEngine
{
    // The controls of GUI placed by the automatic layout: one under the
    // other, or side by side inside a horizontal group.
    public class GUILayout
    {
        public static void Label(string text, params GUILayoutOption[] options)
        {
            Label(GUIContent.Temp(text), GUI.skin.label, options);
        }

        public static void Label(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            Label(GUIContent.Temp(text), style, options);
        }

        public static void Label(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            GUI.Label(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static void Box(string text, params GUILayoutOption[] options)
        {
            Box(GUIContent.Temp(text), GUI.skin.box, options);
        }

        public static void Box(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            GUI.Box(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Button(string text, params GUILayoutOption[] options)
        {
            return Button(GUIContent.Temp(text), GUI.skin.button, options);
        }

        public static bool Button(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return Button(GUIContent.Temp(text), style, options);
        }

        public static bool Button(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.Button(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Toggle(bool value, string text, params GUILayoutOption[] options)
        {
            GUIStyle style = GUI.skin.toggle;
            return GUI.Toggle(GUILayoutUtility.GetRect(GUIContent.Temp(text), style, options), value,
                              GUIContent.Temp(text), style);
        }

        public static string TextField(string text, params GUILayoutOption[] options)
        {
            return TextField(text, -1, GUI.skin.textField, options);
        }

        public static string TextField(string text, int maxLength, params GUILayoutOption[] options)
        {
            return TextField(text, maxLength, GUI.skin.textField, options);
        }

        public static string TextField(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            Rect position = GUILayoutUtility.GetRect(GUIContent.Temp(text ?? ""), style, options);
            return GUI.TextField(position, text, maxLength, style);
        }

        public static int Toolbar(int selected, string[] texts, params GUILayoutOption[] options)
        {
            GUIContent[] contents = GUI.Contents(texts);
            GUI.CheckGrid(contents, 1);
            return SelectionGrid(selected, contents, contents.Length, GUI.skin.button, options);
        }

        public static int SelectionGrid(int selected, string[] texts, int xCount, params GUILayoutOption[] options)
        {
            return SelectionGrid(selected, GUI.Contents(texts), xCount, GUI.skin.button, options);
        }

        // Room for a grid of cells as large as the largest content.
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style,
                                        params GUILayoutOption[] options)
        {
            GUI.CheckGrid(contents, xCount);
            Vector2 cell = Vector2.zero;
            foreach (GUIContent content in contents)
            {
                Vector2 size = style.CalcSize(content);
                cell = new Vector2(Math.Max(cell.x, size.x), Math.Max(cell.y, size.y));
            }
            int rows = (contents.Length + xCount - 1) / xCount;
            Rect position = GUILayoutUtility.GetRect(cell.x * xCount, cell.y * rows, style, options);
            return GUI.SelectionGrid(position, selected, contents, xCount, style);
        }

        // Fixed room along the group: down in a column, across in a row.
        public static void Space(float pixels)
        {
            GUILayoutUtility.AddSpace(pixels);
        }

        // Takes whatever room the group has left.
        public static void FlexibleSpace()
        {
            GUILayoutUtility.GetRect(0, 0, ExpandWidth(true), ExpandHeight(true));
        }

        public static void BeginHorizontal(params GUILayoutOption[] options)
        {
            GUILayoutUtility.BeginGroup(false, options);
        }

        public static void EndHorizontal()
        {
            GUILayoutUtility.EndGroup();
        }

        public static void BeginVertical(params GUILayoutOption[] options)
        {
            GUILayoutUtility.BeginGroup(true, options);
        }

        public static void EndVertical()
        {
            GUILayoutUtility.EndGroup();
        }

        // A column of its own at a fixed place, clipped to it.
        public static void BeginArea(Rect screenRect)
        {
            GUILayoutUtility.BeginArea(screenRect);
            GUI.BeginGroup(screenRect);
        }

        public static void EndArea()
        {
            if (!GUILayoutUtility.EndGroup())
                throw new ArgumentException("GUILayout.EndArea ends a horizontal or vertical group");
            GUI.EndGroup();
        }

        public static GUILayoutOption Width(float width)
        {
            return new GUILayoutOption(GUILayoutOption.Kind.Width, Finite(width, "Width"));
        }

        public static GUILayoutOption Height(float height)
        {
            return new GUILayoutOption(GUILayoutOption.Kind.Height, Finite(height, "Height"));
        }

        public static GUILayoutOption ExpandWidth(bool expand)
        {
            return new GUILayoutOption(GUILayoutOption.Kind.ExpandWidth, expand ? 1 : 0);
        }

        public static GUILayoutOption ExpandHeight(bool expand)
        {
            return new GUILayoutOption(GUILayoutOption.Kind.ExpandHeight, expand ? 1 : 0);
        }

        static float Finite(float size, string option)
        {
            if (float.IsNaN(size) || float.IsInfinity(size))
                throw new ArgumentException("GUILayout." + option + " needs a finite size, not " + size);
            return size;
        }
    }
}
