namespace MivraEngine
{
    // The controls' forms with a texture, a content or a style of the
    // caller's, the toggle, the horizontal slider and the plain texture.
    public partial class GUI
    {
        static readonly int s_ToggleHint = "Toggle".GetHashCode();
        static readonly int s_SliderHint = "Slider".GetHashCode();

        public static void Label(Rect position, Texture image) { Label(position, new GUIContent(image), skin.label); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, skin.label); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, new GUIContent(image), style); }

        public static void Box(Rect position, Texture image) { Box(position, new GUIContent(image), skin.box); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, skin.box); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, new GUIContent(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, new GUIContent(image), style); }

        public static bool Button(Rect position, Texture image) { return Button(position, new GUIContent(image), skin.button); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, skin.button); }
        public static bool Button(Rect position, string text, GUIStyle style)
        {
            return Button(position, new GUIContent(text), style);
        }
        public static bool Button(Rect position, Texture image, GUIStyle style)
        {
            return Button(position, new GUIContent(image), style);
        }

        public static bool Toggle(Rect position, bool value, string text)
        {
            return Toggle(position, value, new GUIContent(text), skin.toggle);
        }
        public static bool Toggle(Rect position, bool value, Texture image)
        {
            return Toggle(position, value, new GUIContent(image), skin.toggle);
        }
        public static bool Toggle(Rect position, bool value, GUIContent content)
        {
            return Toggle(position, value, content, skin.toggle);
        }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style)
        {
            return Toggle(position, value, new GUIContent(text), style);
        }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style)
        {
            return Toggle(position, value, new GUIContent(image), style);
        }

        // A click flips the value.
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            if (!Clicked(position, content, style, s_ToggleHint, value))
                return value;
            s_Changed = true;
            return !value;
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return HorizontalSlider(position, value, leftValue, rightValue, skin.horizontalSlider,
                                    skin.horizontalSliderThumb);
        }

        // Pressing or dragging on the bar puts the thumb under the mouse; the
        // value runs from leftValue at the bar's left end to rightValue at its right.
        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue,
                                             GUIStyle slider, GUIStyle thumb)
        {
            int id = GUIUtility.GetControlID(s_SliderHint, FocusType.Native);
            Event e = GUIUtility.CurrentGUIEvent;
            float thumbWidth = position.height;
            float travel = position.width - thumbWidth;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (!s_Enabled || !position.Contains(e.mousePosition))
                    break;
                GUIUtility.hotControl = id;
                value = SliderValue(e.mousePosition.x - position.x - thumbWidth / 2, travel, leftValue, rightValue);
                e.Use();
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl != id)
                    break;
                value = SliderValue(e.mousePosition.x - position.x - thumbWidth / 2, travel, leftValue, rightValue);
                e.Use();
                break;
            case EventType.MouseUp:
                ReleaseHotControl(e, id);
                break;
            case EventType.Repaint:
                slider.Draw(position, GUIContent.Temp(""), id, false);
                float span = rightValue - leftValue;
                float fraction = span != 0 ? Mathf.Clamp01((value - leftValue) / span) : 0;
                Rect thumbRect = new Rect(position.x + fraction * travel, position.y, thumbWidth, position.height);
                thumb.Draw(thumbRect, GUIContent.Temp(""), id, false);
                break;
            }
            return value;
        }

        static float SliderValue(float offset, float travel, float leftValue, float rightValue)
        {
            s_Changed = true;
            float fraction = travel > 0 ? Mathf.Clamp01(offset / travel) : 0;
            return leftValue + fraction * (rightValue - leftValue);
        }

        // The whole texture stretched over the rectangle.
        public static void DrawTexture(Rect position, Texture image)
        {
            if (IsRepaint && image != null)
                Graphics.DrawTexture(GUIClip.Unclip(position), image);
        }
    }
}
