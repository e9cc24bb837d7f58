using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    public partial class Font : Object
    {
    }

    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3
    }

    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8
    }

    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1
    }

    // A control's look in one interaction state.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        [SerializeField]
        internal Texture2D m_Background;
        [SerializeField]
        internal Color m_TextColor = new Color(0, 0, 0, 1);

        public Texture2D background
        {
            get { return m_Background; }
            set { m_Background = value; }
        }

        public Color textColor
        {
            get { return m_TextColor; }
            set { m_TextColor = value; }
        }
    }

    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
        [SerializeField]
        internal int m_Left, m_Right, m_Top, m_Bottom;

        public RectOffset()
        {
        }

        public RectOffset(int left, int right, int top, int bottom)
        {
            m_Left = left;
            m_Right = right;
            m_Top = top;
            m_Bottom = bottom;
        }

        public int left { get { return m_Left; } set { m_Left = value; } }
        public int right { get { return m_Right; } set { m_Right = value; } }
        public int top { get { return m_Top; } set { m_Top = value; } }
        public int bottom { get { return m_Bottom; } set { m_Bottom = value; } }
        public int horizontal { get { return m_Left + m_Right; } }
        public int vertical { get { return m_Top + m_Bottom; } }
    }

    // What a control shows: a text, an image, or both.
    public class GUIContent
    {
        string m_Text = "";
        Texture m_Image;

        static readonly GUIContent s_Temp = new GUIContent();

        public GUIContent()
        {
        }

        public GUIContent(string text)
        {
            this.text = text;
        }

        public GUIContent(Texture image)
        {
            m_Image = image;
        }

        public GUIContent(string text, Texture image)
        {
            this.text = text;
            m_Image = image;
        }

        public string text
        {
            get { return m_Text; }
            set { m_Text = value ?? ""; }
        }

        public Texture image
        {
            get { return m_Image; }
            set { m_Image = value; }
        }

        internal static GUIContent Temp(string text)
        {
            s_Temp.text = text;
            s_Temp.m_Image = null;
            return s_Temp;
        }

        internal static GUIContent Temp(Texture image)
        {
            s_Temp.text = "";
            s_Temp.m_Image = image;
            return s_Temp;
        }
    }

    // How a control looks; the engine measures and draws with a native copy
    // of these settings. Stored as a field of skins and scripts; the engine
    // calls Apply after it read the fields.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
        [SerializeField]
        string m_Name = "";
        [SerializeField]
        GUIStyleState m_Normal = new GUIStyleState(), m_Hover = new GUIStyleState(),
                      m_Active = new GUIStyleState(), m_Focused = new GUIStyleState();
        [SerializeField]
        GUIStyleState m_OnNormal = new GUIStyleState(), m_OnHover = new GUIStyleState(),
                      m_OnActive = new GUIStyleState(), m_OnFocused = new GUIStyleState();
        [SerializeField]
        RectOffset m_Border = new RectOffset(), m_Padding = new RectOffset(), m_Margin = new RectOffset(),
                   m_Overflow = new RectOffset();
        [SerializeField]
        Font m_Font;
        [SerializeField]
        int m_ImagePosition;
        [SerializeField]
        int m_Alignment;
        [SerializeField]
        bool m_WordWrap;
        [SerializeField]
        int m_TextClipping;
        [SerializeField]
        Vector2 m_ContentOffset;
        [SerializeField]
        Vector2 m_ClipOffset;
        [SerializeField]
        float m_FixedWidth;
        [SerializeField]
        float m_FixedHeight;
        [SerializeField]
        int m_FontSize;
        [SerializeField]
        int m_FontStyle;

        public GUIStyle()
        {
            Init(this);
        }

        public GUIStyle(string name) : this()
        {
            m_Name = name;
        }

        ~GUIStyle()
        {
            Cleanup(this);
        }

        public string name { get { return m_Name; } set { m_Name = value; } }
        public GUIStyleState normal { get { return m_Normal; } }
        public GUIStyleState hover { get { return m_Hover; } }
        public GUIStyleState active { get { return m_Active; } }
        public GUIStyleState focused { get { return m_Focused; } }
        public GUIStyleState onNormal { get { return m_OnNormal; } }
        public GUIStyleState onHover { get { return m_OnHover; } }
        public GUIStyleState onActive { get { return m_OnActive; } }
        public GUIStyleState onFocused { get { return m_OnFocused; } }
        public RectOffset border { get { return m_Border; } set { m_Border = value ?? new RectOffset(); } }
        public RectOffset padding { get { return m_Padding; } set { m_Padding = value ?? new RectOffset(); } }
        public RectOffset margin { get { return m_Margin; } set { m_Margin = value ?? new RectOffset(); } }
        public RectOffset overflow { get { return m_Overflow; } set { m_Overflow = value ?? new RectOffset(); } }
        public Font font { get { return m_Font; } set { m_Font = value; } }
        public ImagePosition imagePosition { get { return (ImagePosition)m_ImagePosition; } set { m_ImagePosition = (int)value; } }
        public TextAnchor alignment { get { return (TextAnchor)m_Alignment; } set { m_Alignment = (int)value; } }
        public bool wordWrap { get { return m_WordWrap; } set { m_WordWrap = value; } }
        public TextClipping clipping { get { return (TextClipping)m_TextClipping; } set { m_TextClipping = (int)value; } }
        public Vector2 contentOffset { get { return m_ContentOffset; } set { m_ContentOffset = value; } }
        public float fixedWidth { get { return m_FixedWidth; } set { m_FixedWidth = value; } }
        public float fixedHeight { get { return m_FixedHeight; } set { m_FixedHeight = value; } }
        public int fontSize { get { return m_FontSize; } set { m_FontSize = value; } }

        public float lineHeight
        {
            get { return Internal_GetLineHeight(Applied()); }
        }

        // Run after the engine read the fields of a serialized style.
        internal void Apply()
        {
            Internal_ApplyToCache(this);
        }

        IntPtr Applied()
        {
            Internal_ApplyToCache(this);
            return m_Ptr;
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_Draw(Applied(), ref position, content.text, content.image, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            bool hover = position.Contains(GUIUtility.CurrentGUIEvent.mousePosition);
            Draw(position, content, hover, GUIUtility.hotControl == controlID, on, GUIUtility.keyboardControl == controlID);
        }

        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter,
                                          int lastSelectedCharacter)
        {
            Color cursor = GUI.skin.settings.cursorColor;
            Color selection = GUI.skin.settings.selectionColor;
            bool hover = position.Contains(GUIUtility.CurrentGUIEvent.mousePosition);
            Internal_DrawWithTextSelection(Applied(), ref position, content.text, content.image, firstSelectedCharacter,
                                           lastSelectedCharacter, ref cursor, ref selection, hover,
                                           GUIUtility.hotControl == controlID, false,
                                           GUIUtility.keyboardControl == controlID, false);
        }

        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Color cursor = GUI.skin.settings.cursorColor;
            INTERNAL_CALL_Internal_DrawCursor(Applied(), ref position, content.text, content.image, character, ref cursor);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(Applied(), ref position, content.text, content.image,
                                                          cursorStringIndex, out result);
            return result;
        }

        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(Applied(), ref position, content.text, content.image,
                                                               ref cursorPixelPosition);
        }

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 result;
            Internal_CalcSize(Applied(), content.text, content.image, out result);
            return result;
        }

        public float CalcHeight(GUIContent content, float width)
        {
            return Internal_CalcHeight(Applied(), content.text, content.image, width);
        }

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(Applied(), content.text, content.image, out minWidth, out maxWidth);
        }

        // Seconds since the last input, for the text cursor's blink.
        internal static float cursorFlashOffset
        {
            get { return Internal_GetCursorFlashOffset(); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Init(GUIStyle style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Cleanup(GUIStyle style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ApplyToCache(GUIStyle style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_GetCursorFlashOffset();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_GetLineHeight(IntPtr style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDefaultFont(Font font);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Draw(IntPtr style, ref Rect position, string text, Texture image, bool isHover,
                                         bool isActive, bool on, bool hasKeyboardFocus);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr style, ref Rect position, string text, Texture image,
                                                             int index, ref Color cursorColor);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawWithTextSelection(IntPtr style, ref Rect position, string text, Texture image,
                                                          int first, int last, ref Color cursorColor,
                                                          ref Color selectionColor, bool isHover, bool isActive,
                                                          bool on, bool hasKeyboardFocus, bool underline);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr style, ref Rect position, string text,
                                                                         Texture image, int index, out Vector2 result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr style, ref Rect position, string text,
                                                                      Texture image, ref Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcSize(IntPtr style, string text, Texture image, out Vector2 result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_CalcHeight(IntPtr style, string text, Texture image, float width);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcMinMaxWidth(IntPtr style, string text, Texture image, out float minWidth,
                                                    out float maxWidth);
    }

    [Serializable]
    public sealed class GUISettings
    {
        [SerializeField]
        Color m_CursorColor = Color.white;
        [SerializeField]
        Color m_SelectionColor = new Color(0.5f, 0.5f, 1, 1);

        public Color cursorColor { get { return m_CursorColor; } set { m_CursorColor = value; } }
        public Color selectionColor { get { return m_SelectionColor; } set { m_SelectionColor = value; } }

        public float cursorFlashSpeed
        {
            get { return Internal_GetCursorFlashSpeed(); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_GetCursorFlashSpeed();
    }
}
