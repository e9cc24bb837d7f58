namespace MivraEngine
{
    // One control's place in a layout: the size it needs, whether it takes
    // a share of the room left over, and the rectangle it was given.
    internal class GUILayoutEntry
    {
        static readonly RectOffset s_NoMargin = new RectOffset();

        internal float minWidth, minHeight;
        internal bool expandWidth, expandHeight;
        internal bool fixedWidth, fixedHeight;
        internal readonly RectOffset margin;
        internal Rect rect;

        internal GUILayoutEntry(Vector2 size, RectOffset margin, bool expandWidth, GUILayoutOption[] options)
        {
            minWidth = size.x;
            minHeight = size.y;
            this.margin = margin ?? s_NoMargin;
            this.expandWidth = expandWidth;
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                if (option == null)
                    continue;
                switch (option.kind)
                {
                case GUILayoutOption.Kind.Width:
                    minWidth = option.value;
                    fixedWidth = true;
                    this.expandWidth = false;
                    break;
                case GUILayoutOption.Kind.Height:
                    minHeight = option.value;
                    fixedHeight = true;
                    expandHeight = false;
                    break;
                case GUILayoutOption.Kind.ExpandWidth:
                    this.expandWidth = option.value != 0;
                    break;
                case GUILayoutOption.Kind.ExpandHeight:
                    expandHeight = option.value != 0;
                    break;
                }
            }
        }

        // Along one axis: the size needed, whether it stretches, the margins before and after.
        internal float Size(bool vertical) { return vertical ? minHeight : minWidth; }
        internal bool Expands(bool vertical) { return vertical ? expandHeight : expandWidth; }
        internal int MarginBefore(bool vertical) { return vertical ? margin.top : margin.left; }
        internal int MarginAfter(bool vertical) { return vertical ? margin.bottom : margin.right; }

        internal virtual void CalcSize()
        {
        }

        internal virtual void SetRect(Rect rect)
        {
            this.rect = rect;
        }
    }
}
