using System;
using System.Collections.Generic;

namespace MivraEngine
{
    // Automatic layout: in a layout event every control only states the size
    // it needs; at the end of that event the layout gives each a rectangle,
    // and the other events of the pass hand those out in the same order.
    public class GUILayoutUtility
    {
        // One script's or one window's layout, kept from its layout event.
        internal sealed class LayoutCache
        {
            internal GUILayoutGroup topLevel;
            internal Rect area;
            internal int generation;
        }

        static readonly Dictionary<int, LayoutCache> s_ScriptCaches = new Dictionary<int, LayoutCache>();
        static readonly Stack<GUILayoutGroup> s_Groups = new Stack<GUILayoutGroup>();
        static LayoutCache s_Current;
        static bool s_LayingOut;
        static int s_Generation;
        static Rect s_LastRect;

        public static Rect GetRect(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            if (!LayingOut)
                return NextRect();
            return Add(new GUILayoutEntry(NeededSize(content, style), style.margin, true, options));
        }

        // A wrapping text is measured on one line: measuring alone would wrap
        // it at every word.
        static Vector2 NeededSize(GUIContent content, GUIStyle style)
        {
            if (!style.wordWrap)
                return style.CalcSize(content);
            float minWidth, maxWidth;
            style.CalcMinMaxWidth(content, out minWidth, out maxWidth);
            return new Vector2(maxWidth, style.CalcHeight(content, maxWidth));
        }

        public static Rect GetRect(float width, float height, params GUILayoutOption[] options)
        {
            return GetRect(width, height, null, options);
        }

        // Room of the given size, kept apart from its neighbours by the style's margin.
        public static Rect GetRect(float width, float height, GUIStyle style, params GUILayoutOption[] options)
        {
            if (!LayingOut)
                return NextRect();
            return Add(new GUILayoutEntry(new Vector2(width, height), style != null ? style.margin : null, true,
                                          options));
        }

        internal static void AddSpace(float pixels)
        {
            if (!LayingOut)
            {
                Next();
                return;
            }
            bool vertical = CurrentGroup().vertical;
            Add(new GUILayoutEntry(vertical ? new Vector2(0, pixels) : new Vector2(pixels, 0), null, false, null));
        }

        // The rectangle of the last control laid out.
        public static Rect GetLastRect()
        {
            return s_LastRect;
        }

        // A layout pass counts scripts and windows that still lay out; the
        // layouts of those that stopped are dropped.
        internal static int StartLayoutPass()
        {
            ++s_Generation;
            List<int> stale = null;
            foreach (KeyValuePair<int, LayoutCache> pair in s_ScriptCaches)
                if (pair.Value.generation < s_Generation - 1)
                    (stale = stale ?? new List<int>()).Add(pair.Key);
            if (stale != null)
                foreach (int instanceID in stale)
                    s_ScriptCaches.Remove(instanceID);
            return s_Generation;
        }

        internal static int generation
        {
            get { return s_Generation; }
        }

        internal static void BeginScript(int instanceID)
        {
            LayoutCache cache;
            if (!s_ScriptCaches.TryGetValue(instanceID, out cache))
                s_ScriptCaches[instanceID] = cache = new LayoutCache();
            Begin(cache, new Rect(0, 0, Screen.width, Screen.height));
        }

        internal static void Begin(LayoutCache cache, Rect area)
        {
            s_LayingOut = GUIUtility.CurrentGUIEvent.type == EventType.Layout;
            if (s_LayingOut || cache.topLevel == null)
            {
                cache.topLevel = new GUILayoutGroup(true, null);
                cache.area = area;
                cache.generation = s_Generation;
            }
            cache.topLevel.ResetCursor();
            s_Groups.Clear();
            s_Groups.Push(cache.topLevel);
            s_Current = cache;
        }

        internal static void End()
        {
            LayoutCache cache = s_Current;
            if (cache == null)
                return;
            int open = s_Groups.Count - 1;
            Abandon();
            if (s_LayingOut)
            {
                cache.topLevel.CalcSize();
                cache.topLevel.SetRect(cache.area);
            }
            if (open > 0)
                throw new ArgumentException("GUILayout: " + open +
                                            " group(s) begun and not ended; end every BeginHorizontal, " +
                                            "BeginVertical and BeginArea");
        }

        internal static void Abandon()
        {
            s_Current = null;
            s_Groups.Clear();
        }

        internal static void BeginGroup(bool vertical, GUILayoutOption[] options)
        {
            GUILayoutGroup group;
            if (LayingOut)
                Add(group = new GUILayoutGroup(vertical, options));
            else
                group = NextGroup(false);
            s_Groups.Push(group);
        }

        internal static void BeginArea(Rect rect)
        {
            GUILayoutGroup group;
            if (LayingOut)
                Add(group = new GUILayoutGroup(rect));
            else
                group = NextGroup(true);
            s_Groups.Push(group);
        }

        // Ends the innermost group; answers whether it was an area.
        internal static bool EndGroup()
        {
            if (CurrentGroup() == s_Current.topLevel)
                throw new ArgumentException("GUILayout: a group or area ended that was not begun");
            return s_Groups.Pop().isArea;
        }

        static bool LayingOut
        {
            get
            {
                CurrentGroup();
                return s_LayingOut;
            }
        }

        static GUILayoutGroup CurrentGroup()
        {
            if (s_Current == null)
                throw new ArgumentException("GUILayout works only in OnGUI of a script that uses GUI layout, " +
                                            "or in a window function");
            return s_Groups.Peek();
        }

        static Rect Add(GUILayoutEntry entry)
        {
            CurrentGroup().entries.Add(entry);
            return s_LastRect = new Rect(0, 0, 1, 1);
        }

        static GUILayoutEntry Next()
        {
            return CurrentGroup().Next(GUIUtility.CurrentGUIEvent.type);
        }

        static Rect NextRect()
        {
            GUILayoutEntry entry = Next();
            if (entry is GUILayoutGroup)
                throw Mismatch("control");
            return s_LastRect = entry.rect;
        }

        static GUILayoutGroup NextGroup(bool area)
        {
            GUILayoutGroup group = Next() as GUILayoutGroup;
            if (group == null || group.isArea != area)
                throw Mismatch(area ? "area" : "group");
            group.ResetCursor();
            return group;
        }

        static ArgumentException Mismatch(string what)
        {
            return new ArgumentException("GUILayout: the layout event had no " + what +
                                         " here; the controls differ from those of the layout event");
        }
    }
}
