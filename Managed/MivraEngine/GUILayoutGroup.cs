using System;
using System.Collections.Generic;

namespace MivraEngine
{
    // A row or column of entries. The layout event fills it and sizes it;
    // every later event of the same pass walks it in the same order and hands
    // each control the rectangle the layout gave it.
    internal sealed class GUILayoutGroup : GUILayoutEntry
    {
        internal readonly List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        internal readonly bool vertical;
        // An area has a rectangle of its own and takes no room in its parent.
        internal readonly bool isArea;
        internal readonly Rect areaRect;
        int m_Cursor;

        internal GUILayoutGroup(bool vertical, GUILayoutOption[] options)
            : base(Vector2.zero, null, true, options)
        {
            this.vertical = vertical;
        }

        internal GUILayoutGroup(Rect areaRect) : base(Vector2.zero, null, false, null)
        {
            vertical = true;
            isArea = true;
            this.areaRect = areaRect;
        }

        internal void ResetCursor()
        {
            m_Cursor = 0;
        }

        // The entry for the next control; the controls must be those of the layout event.
        internal GUILayoutEntry Next(EventType type)
        {
            if (m_Cursor >= entries.Count)
                throw new ArgumentException("GUILayout: control " + m_Cursor + " asked for in a group of " +
                                            entries.Count + " in a " + type +
                                            " event; the controls differ from those of the layout event");
            return entries[m_Cursor++];
        }

        internal override void CalcSize()
        {
            float across = 0;
            foreach (GUILayoutEntry entry in entries)
            {
                entry.CalcSize();
                if (!IsArea(entry))
                    across = Math.Max(across, entry.MarginBefore(!vertical) + entry.Size(!vertical) +
                                                  entry.MarginAfter(!vertical));
            }
            if (isArea)
                return;
            int expanding;
            if (!(vertical ? fixedHeight : fixedWidth))
                SetSize(vertical, LengthNeeded(out expanding));
            if (!(vertical ? fixedWidth : fixedHeight))
                SetSize(!vertical, across);
        }

        // The entries' sizes along the group with the larger margin of each
        // neighbouring pair between them.
        float LengthNeeded(out int expanding)
        {
            expanding = 0;
            float needed = 0;
            int marginAfter = 0;
            bool first = true;
            foreach (GUILayoutEntry entry in entries)
            {
                if (IsArea(entry))
                    continue;
                int before = entry.MarginBefore(vertical);
                needed += (first ? before : Math.Max(marginAfter, before)) + entry.Size(vertical);
                marginAfter = entry.MarginAfter(vertical);
                expanding += entry.Expands(vertical) ? 1 : 0;
                first = false;
            }
            return needed + marginAfter;
        }

        internal override void SetRect(Rect rect)
        {
            base.SetRect(rect);
            float start = vertical ? rect.y : rect.x;
            float length = vertical ? rect.height : rect.width;
            float acrossStart = vertical ? rect.x : rect.y;
            float acrossLength = vertical ? rect.width : rect.height;

            int expanding;
            float needed = LengthNeeded(out expanding);
            float share = expanding > 0 && length > needed ? (length - needed) / expanding : 0;

            float position = start;
            int marginAfter = 0;
            bool first = true;
            foreach (GUILayoutEntry entry in entries)
            {
                GUILayoutGroup area = entry as GUILayoutGroup;
                if (area != null && area.isArea)
                {
                    // Inside its own group the area starts at the origin.
                    area.SetRect(new Rect(0, 0, area.areaRect.width, area.areaRect.height));
                    continue;
                }
                int before = entry.MarginBefore(vertical);
                position += first ? before : Math.Max(marginAfter, before);
                float size = entry.Size(vertical) + (entry.Expands(vertical) ? share : 0);
                float offset = acrossStart + entry.MarginBefore(!vertical);
                float across = entry.Expands(!vertical)
                                   ? acrossLength - entry.MarginBefore(!vertical) - entry.MarginAfter(!vertical)
                                   : entry.Size(!vertical);
                entry.SetRect(vertical ? new Rect(offset, position, across, size)
                                       : new Rect(position, offset, size, across));
                position += size;
                marginAfter = entry.MarginAfter(vertical);
                first = false;
            }
        }

        void SetSize(bool alongHeight, float size)
        {
            if (alongHeight)
                minHeight = size;
            else
                minWidth = size;
        }

        static bool IsArea(GUILayoutEntry entry)
        {
            GUILayoutGroup group = entry as GUILayoutGroup;
            return group != null && group.isArea;
        }
    }
}
