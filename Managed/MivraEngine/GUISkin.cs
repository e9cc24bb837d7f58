using System;

namespace MivraEngine
{
    // The styles of the standard controls and of a game's own controls, an
    // asset a game stores or a script makes. Without a stored game skin the
    // default one is made here from small textures.
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField]
        Font m_Font;
        [SerializeField]
        GUIStyle m_Box, m_Button, m_Label, m_TextField, m_Toggle, m_HorizontalSlider, m_HorizontalSliderThumb, m_Window;
        [SerializeField]
        GUIStyle[] m_CustomStyles = new GUIStyle[0];
        [SerializeField]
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
        public GUIStyle[] customStyles
        {
            get { return m_CustomStyles; }
            set { m_CustomStyles = value ?? new GUIStyle[0]; }
        }
        public GUISettings settings { get { return m_Settings; } }

        // A stored skin's font becomes the styles' default when the skin
        // comes into use, as a font set by script does at once.
        internal void MakeCurrent()
        {
            GUIStyle.SetDefaultFont(m_Font);
        }

        internal static GUISkin CreateDefault()
        {
            GUISkin skin = (GUISkin)CreateInstance(typeof(GUISkin));
            // The skin is made once and outlives every level load.
            skin.hideFlags = HideFlags.HideAndDontSave;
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
            skin.m_Label.wordWrap = true;
            skin.m_Label.margin = new RectOffset(4, 4, 4, 4);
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
            style.alignment = alignment;
            style.margin = new RectOffset(4, 4, 4, 4);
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
            texture.hideFlags = HideFlags.HideAndDontSave;
            return texture;
        }
    }
}
