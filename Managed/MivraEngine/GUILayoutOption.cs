namespace MivraEngine
{
    // A size or stretch that a layout call asks for in place of its style's.
    public sealed class GUILayoutOption
    {
        internal enum Kind
        {
            Width,
            Height,
            ExpandWidth,
            ExpandHeight
        }

        internal readonly Kind kind;
        internal readonly float value;

        internal GUILayoutOption(Kind kind, float value)
        {
            this.kind = kind;
            this.value = value;
        }
    }
}
