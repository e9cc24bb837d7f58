using System;
using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // The immediate-mode controls: called from OnGUI in every event, they
    // handle the input meant for them and draw in repaint events.
    public partial class GUI
    {
        static readonly int s_ButtonHint = "Button".GetHashCode();
        static readonly int s_TextFieldHint = "TextField".GetHashCode();
        static GUISkin s_Skin;
        static GUISkin s_DefaultSkin;
        static Color s_Color = Color.white, s_BackgroundColor = Color.white, s_ContentColor = Color.white;
        static bool s_Enabled = true;
        static bool s_Changed;
        // The text field with keyboard focus selects from here to its cursor.
        static int s_SelectionStart, s_Cursor;
        // The text field whose selection those are.
        static int s_EditedTextField;

        public static GUISkin skin
        {
            get
            {
                if (s_Skin == null)
                    s_Skin = DefaultSkin();
                return s_Skin;
            }
            set { s_Skin = value; }
        }

        public static Color color
        {
            get { return s_Color; }
            set
            {
                s_Color = value;
                UpdateColors();
            }
        }

        public static Color backgroundColor
        {
            get { return s_BackgroundColor; }
            set
            {
                s_BackgroundColor = value;
                UpdateColors();
            }
        }

        public static Color contentColor
        {
            get { return s_ContentColor; }
            set
            {
                s_ContentColor = value;
                UpdateColors();
            }
        }

        public static bool enabled
        {
            get { return s_Enabled; }
            set
            {
                s_Enabled = value;
                Internal_SetEnabled(value);
            }
        }

        public static bool changed
        {
            get { return s_Changed; }
            set { s_Changed = value; }
        }

        public static Matrix4x4 matrix
        {
            get { return GUIClip.matrix; }
            set { GUIClip.matrix = value; }
        }

        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        internal static void BeginPass(int skinMode)
        {
            s_Changed = false;
            UpdateColors();
            Internal_SetEnabled(s_Enabled);
            InitializeGUIClipTexture();
        }

        static GUISkin DefaultSkin()
        {
            if (s_DefaultSkin == null)
                s_DefaultSkin = GUIUtility.Internal_LoadSkin(0) ?? GUISkin.CreateDefault();
            return s_DefaultSkin;
        }

        static void UpdateColors()
        {
            INTERNAL_CALL_Internal_UpdateColors(ref s_Color, ref s_BackgroundColor, ref s_ContentColor);
        }

        static bool IsRepaint
        {
            get { return GUIUtility.CurrentGUIEvent.type == EventType.Repaint; }
        }

        public static void Label(Rect position, string text)
        {
            Label(position, new GUIContent(text), skin.label);
        }

        public static void Label(Rect position, string text, GUIStyle style)
        {
            Label(position, new GUIContent(text), style);
        }

        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            if (IsRepaint)
                style.Draw(position, content, false, false, false, false);
        }

        public static void Box(Rect position, string text)
        {
            Box(position, new GUIContent(text), skin.box);
        }

        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(0, FocusType.Passive);
            if (IsRepaint)
                style.Draw(position, content, id, false);
        }

        public static bool Button(Rect position, string text)
        {
            return Button(position, new GUIContent(text), skin.button);
        }

        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            return Clicked(position, content, style, s_ButtonHint, false);
        }

        // Pressed and released over the control; drawn with the on state given.
        static bool Clicked(Rect position, GUIContent content, GUIStyle style, int hint, bool on)
        {
            int id = GUIUtility.GetControlID(hint, FocusType.Native);
            Event e = GUIUtility.CurrentGUIEvent;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (s_Enabled && position.Contains(e.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    e.Use();
                break;
            case EventType.MouseUp:
                if (ReleaseHotControl(e, id))
                    return position.Contains(e.mousePosition);
                break;
            case EventType.Repaint:
                style.Draw(position, content, id, on);
                break;
            }
            return false;
        }

        // A mouse-up ends the press of the control that holds the mouse.
        static bool ReleaseHotControl(Event e, int id)
        {
            if (GUIUtility.hotControl != id)
                return false;
            GUIUtility.hotControl = 0;
            e.Use();
            return true;
        }

        public static string TextField(Rect position, string text)
        {
            return TextField(position, text, -1, skin.textField);
        }

        public static string TextField(Rect position, string text, int maxLength)
        {
            return TextField(position, text, maxLength, skin.textField);
        }

        public static string TextField(Rect position, string text, GUIStyle style)
        {
            return TextField(position, text, -1, style);
        }

        // Gaining the keyboard (a click, Tab or FocusControl) selects the
        // field's text; typing replaces the selection, backspace removes it
        // or the character before the cursor. A negative maxLength is none:
        // otherwise the text is cut to it and typing beyond it is refused.
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style)
        {
            text = text ?? "";
            if (maxLength >= 0 && text.Length > maxLength)
                text = text.Substring(0, maxLength);
            int id = GUIUtility.GetControlID(s_TextFieldHint, FocusType.Keyboard);
            Event e = GUIUtility.CurrentGUIEvent;
            if (e.GetTypeForControl(id) == EventType.MouseDown && s_Enabled && position.Contains(e.mousePosition))
            {
                GUIUtility.keyboardControl = id;
                s_EditedTextField = 0;
                e.Use();
            }
            bool focused = GUIUtility.keyboardControl == id;
            if (focused && s_EditedTextField != id)
            {
                s_EditedTextField = id;
                s_SelectionStart = 0;
                s_Cursor = text.Length;
            }
            else if (!focused && s_EditedTextField == id)
                s_EditedTextField = 0;
            switch (e.GetTypeForControl(id))
            {
            case EventType.KeyDown:
                if (!focused)
                    break;
                int first = Math.Min(Math.Max(Math.Min(s_SelectionStart, s_Cursor), 0), text.Length);
                int last = Math.Min(Math.Max(Math.Max(s_SelectionStart, s_Cursor), 0), text.Length);
                if (e.character == '\b' || e.keyCode == KeyCode.Backspace)
                {
                    if (first == last && first > 0)
                        --first;
                    text = text.Remove(first, last - first);
                }
                else if (e.character >= ' ')
                {
                    string typed = text.Remove(first, last - first).Insert(first, e.character.ToString());
                    if (maxLength >= 0 && typed.Length > maxLength)
                    {
                        e.Use();
                        break;
                    }
                    text = typed;
                    ++first;
                }
                else
                    break;
                s_Cursor = s_SelectionStart = first;
                s_Changed = true;
                e.Use();
                break;
            case EventType.Repaint:
                if (focused)
                {
                    GUIUtility.textFieldInput = true;
                    style.DrawWithTextSelection(position, new GUIContent(text), id, s_SelectionStart, s_Cursor);
                }
                else
                    style.Draw(position, new GUIContent(text), id, false);
                break;
            }
            return text;
        }

        public static void BeginGroup(Rect position)
        {
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
        }

        public static void EndGroup()
        {
            GUIClip.Pop();
        }

        // The view shows its content scrolled by the position, clipped to the
        // area; the player draws no scroll bars.
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            GUIClip.Push(position, new Vector2(-scrollPosition.x - viewRect.x, -scrollPosition.y - viewRect.y),
                         Vector2.zero, false);
            return scrollPosition;
        }

        public static void EndScrollView()
        {
            GUIClip.Pop();
        }

        public static extern Material blendMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern Material blitMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        internal static extern bool usePageScrollbars
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_UpdateColors(ref Color color, ref Color backgroundColor,
                                                               ref Color contentColor);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetEnabled(bool enabled);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitializeGUIClipTexture();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalRepaintEditorWindow();
    }
}
