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
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        internal Texture2D m_Background;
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

    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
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
    // of these settings.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;
        string m_Name = "";
        GUIStyleState m_Normal = new GUIStyleState(), m_Hover = new GUIStyleState(),
                      m_Active = new GUIStyleState(), m_Focused = new GUIStyleState();
        GUIStyleState m_OnNormal = new GUIStyleState(), m_OnHover = new GUIStyleState(),
                      m_OnActive = new GUIStyleState(), m_OnFocused = new GUIStyleState();
        RectOffset m_Border = new RectOffset(), m_Padding = new RectOffset(), m_Margin = new RectOffset(),
                   m_Overflow = new RectOffset();
        Font m_Font;
        int m_ImagePosition;
        int m_Alignment;
        bool m_WordWrap;
        int m_TextClipping;
        Vector2 m_ContentOffset;
        Vector2 m_ClipOffset;
        float m_FixedWidth;
        float m_FixedHeight;
        int m_FontSize;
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

    public sealed class GUISettings
    {
        Color m_CursorColor = Color.white;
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

    // The styles of the standard controls. The player ships no skin, so the
    // default one is made here from small textures.
    public sealed class GUISkin
    {
        Font m_Font;
        GUIStyle m_Box, m_Button, m_Label, m_TextField, m_Toggle, m_HorizontalSlider, m_HorizontalSliderThumb, m_Window;
        GUISettings m_Settings = new GUISettings();

        public Font font
        {
            get { return m_Font; }
            set
            {
                m_Font = value;
                GUIStyle.SetDefaultFont(value);
            }
        }

        public GUIStyle box { get { return m_Box; } set { m_Box = value; } }
        public GUIStyle button { get { return m_Button; } set { m_Button = value; } }
        public GUIStyle label { get { return m_Label; } set { m_Label = value; } }
        public GUIStyle textField { get { return m_TextField; } set { m_TextField = value; } }
        public GUIStyle toggle { get { return m_Toggle; } set { m_Toggle = value; } }
        public GUIStyle horizontalSlider { get { return m_HorizontalSlider; } set { m_HorizontalSlider = value; } }
        public GUIStyle horizontalSliderThumb
        {
            get { return m_HorizontalSliderThumb; }
            set { m_HorizontalSliderThumb = value; }
        }
        public GUIStyle window { get { return m_Window; } set { m_Window = value; } }
        public GUISettings settings { get { return m_Settings; } }

        internal static GUISkin CreateDefault()
        {
            GUISkin skin = new GUISkin();
            skin.m_Box = Framed("box", new Color(0.2f, 0.2f, 0.2f, 0.8f), new Color(0.6f, 0.6f, 0.6f, 1),
                                TextAnchor.UpperCenter);
            skin.m_Button = Framed("button", new Color(0.35f, 0.35f, 0.4f, 1), new Color(0.8f, 0.8f, 0.8f, 1),
                                   TextAnchor.MiddleCenter);
            skin.m_Button.hover.background = FramedTexture(new Color(0.45f, 0.45f, 0.55f, 1), new Color(1, 1, 1, 1));
            skin.m_Button.hover.textColor = Color.white;
            skin.m_Button.active.background = FramedTexture(new Color(0.2f, 0.2f, 0.25f, 1), new Color(1, 1, 1, 1));
            skin.m_Button.active.textColor = Color.white;
            // The selected button of a toolbar or selection grid.
            skin.m_Button.onNormal.background = FramedTexture(new Color(0.55f, 0.45f, 0.2f, 1), new Color(1, 1, 1, 1));
            skin.m_Button.onNormal.textColor = Color.white;
            skin.m_Label = new GUIStyle("label");
            skin.m_Label.normal.textColor = Color.white;
            skin.m_Label.padding = new RectOffset(3, 3, 3, 3);
            skin.m_Label.margin = new RectOffset(4, 4, 4, 4);
            skin.m_Label.wordWrap = true;
            skin.m_TextField = Framed("textfield", new Color(0.1f, 0.1f, 0.1f, 1), new Color(0.5f, 0.5f, 0.5f, 1),
                                      TextAnchor.UpperLeft);
            skin.m_TextField.focused.background = FramedTexture(new Color(0.1f, 0.1f, 0.1f, 1), new Color(1, 1, 0, 1));
            skin.m_TextField.focused.textColor = Color.white;
            skin.m_TextField.clipping = TextClipping.Clip;
            skin.m_Toggle = Framed("toggle", new Color(0.2f, 0.2f, 0.2f, 1), new Color(0.6f, 0.6f, 0.6f, 1),
                                   TextAnchor.MiddleLeft);
            skin.m_Toggle.onNormal.background = FramedTexture(new Color(0.5f, 0.7f, 0.5f, 1), new Color(1, 1, 1, 1));
            skin.m_Toggle.onNormal.textColor = Color.white;
            skin.m_HorizontalSlider = Framed("horizontalslider", new Color(0.15f, 0.15f, 0.15f, 1),
                                             new Color(0.5f, 0.5f, 0.5f, 1), TextAnchor.MiddleLeft);
            skin.m_HorizontalSliderThumb = Framed("horizontalsliderthumb", new Color(0.6f, 0.6f, 0.65f, 1),
                                                  new Color(1, 1, 1, 1), TextAnchor.MiddleCenter);
            // The title sits in the top padding, above the window's controls.
            skin.m_Window = Framed("window", new Color(0.25f, 0.25f, 0.3f, 0.95f), new Color(0.7f, 0.7f, 0.8f, 1),
                                   TextAnchor.UpperCenter);
            skin.m_Window.padding = new RectOffset(6, 6, 24, 6);
            skin.m_Window.contentOffset = new Vector2(0, -20);
            return skin;
        }

        static GUIStyle Framed(string name, Color fill, Color frame, TextAnchor alignment)
        {
            GUIStyle style = new GUIStyle(name);
            style.normal.background = FramedTexture(fill, frame);
            style.normal.textColor = new Color(0.9f, 0.9f, 0.9f, 1);
            style.border = new RectOffset(2, 2, 2, 2);
            style.padding = new RectOffset(4, 4, 4, 4);
            style.margin = new RectOffset(4, 4, 4, 4);
            style.alignment = alignment;
            return style;
        }

        // 8 x 8: a frame of 1 texel round the fill.
        static Texture2D FramedTexture(Color fill, Color frame)
        {
            Texture2D texture = new Texture2D(8, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    texture.SetPixel(x, y, x == 0 || y == 0 || x == 7 || y == 7 ? frame : fill);
            texture.Apply();
            texture.filterMode = FilterMode.Point;
            // The skin is made once and outlives every level load.
            texture.hideFlags = HideFlags.HideAndDontSave;
            return texture;
        }
    }
}
