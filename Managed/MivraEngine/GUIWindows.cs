using System;
using System.Collections.Generic;

namespace MivraEngine
{
    // In-game windows. OnGUI places a window with GUI.Window; the engine's
    // windows step lays the windows out and hands them input events, front
    // to back, at the window's place with the windows' own control IDs. A
    // click in a window brings it to the front and goes no further.
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        static readonly int s_WindowHint = "Window".GetHashCode();
        static readonly int s_DragWindowHint = "DragWindow".GetHashCode();
        // Back to front.
        static readonly List<GUIWindow> s_Windows = new List<GUIWindow>();
        static GUIWindow s_CurrentWindow;
        // Where in the window it was grabbed.
        static Vector2 s_DragOffset;

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return Window(id, clientRect, func, new GUIContent(text), skin.window);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return Window(id, clientRect, func, content, skin.window);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return Window(id, clientRect, func, new GUIContent(text), style);
        }

        // Answers the window's rectangle: the one given, or where dragging
        // moved the window since the last call.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            if (func == null)
                throw new ArgumentException("GUI.Window needs a window function");
            GUIWindow window = s_Windows.Find(w => w.id == id);
            if (window == null)
                s_Windows.Add(window = new GUIWindow(id));
            if (window.moved)
                clientRect = window.rect;
            window.moved = false;
            window.rect = clientRect;
            window.function = func;
            window.title = content != null ? new GUIContent(content.text, content.image) : new GUIContent();
            window.style = style ?? skin.window;
            window.generation = GUILayoutUtility.generation;
            return clientRect;
        }

        public static void DragWindow()
        {
            DragWindow(new Rect(0, 0, 10000, 10000));
        }

        // Pressing in the area (in the window's coordinates) and dragging
        // moves the window with the mouse.
        public static void DragWindow(Rect position)
        {
            GUIWindow window = s_CurrentWindow;
            if (window == null)
                throw new ArgumentException("GUI.DragWindow works only in a window function");
            int id = GUIUtility.GetControlID(s_DragWindowHint, FocusType.Passive);
            Event e = GUIUtility.CurrentGUIEvent;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (position.Contains(e.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    s_DragOffset = GUIClip.Unclip(e.mousePosition) - new Vector2(window.rect.x, window.rect.y);
                    e.Use();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                {
                    Vector2 corner = GUIClip.Unclip(e.mousePosition) - s_DragOffset;
                    window.rect = new Rect(corner.x, corner.y, window.rect.width, window.rect.height);
                    window.moved = true;
                    e.Use();
                }
                break;
            case EventType.MouseUp:
                ReleaseHotControl(e, id);
                break;
            }
        }

        // The engine's windows step.
        internal static void BeginWindows(Event currentEvent, int skinMode, IDList idList, int instanceID)
        {
            try
            {
                RunWindows(currentEvent);
                GUIUtility.EndGUI(true, false, idList);
            }
            catch (Exception exception)
            {
                s_CurrentWindow = null;
                if (!GUIUtility.EndGUIFromException(exception))
                    throw;
            }
        }

        // The windows step runs the windows whole; nothing is left to end.
        internal static void EndWindows(IDList idList)
        {
        }

        static void RunWindows(Event e)
        {
            EventType type = e.type;
            if (type == EventType.Layout)
            {
                // The windows, layouts and control names that no script gave
                // since the pass before are forgotten.
                GUIUtility.StartLayoutPass();
                int generation = GUILayoutUtility.StartLayoutPass();
                s_Windows.RemoveAll(w => w.generation < generation - 1);
            }
            else if (type == EventType.Repaint)
                return;
            GUIWindow[] windows = s_Windows.ToArray();
            for (int i = windows.Length - 1; i >= 0 && e.type != EventType.Used; --i)
            {
                GUIWindow window = windows[i];
                if (type == EventType.MouseDown)
                {
                    if (!window.rect.Contains(e.mousePosition))
                        continue;
                    s_Windows.Remove(window);
                    s_Windows.Add(window);
                    Run(window, e);
                    e.Use();
                }
                else
                    Run(window, e);
            }
            if (e.type == EventType.Used)
                GUIUtility.SetDidGUIWindowsEatLastEvent(true);
        }

        // The windows are drawn at the end of the script the engine names in
        // the repaint event, back to front, over that script and the ones
        // before it.
        internal static void DrawWindows(Event e)
        {
            if (s_Windows.Count == 0)
                return;
            IDList scriptIDs = GUIUtility.SwapIDList(GUIUtility.GetInGameWindowsIDList());
            try
            {
                foreach (GUIWindow window in s_Windows.ToArray())
                {
                    window.style.Draw(window.rect, window.title, false, false, false, false);
                    Run(window, e);
                }
            }
            finally
            {
                s_CurrentWindow = null;
                GUIUtility.SwapIDList(scriptIDs);
            }
        }

        // A window placed since the last layout pass is laid out before its first event.
        static void Run(GUIWindow window, Event e)
        {
            EventType type = e.type;
            if (type != EventType.Layout && window.layout.topLevel == null)
            {
                e.type = EventType.Layout;
                RunFunction(window);
                e.type = type;
            }
            RunFunction(window);
        }

        static void RunFunction(GUIWindow window)
        {
            // Each window starts at its own IDs, in whatever order the windows run.
            if (window.controlID != 0)
                GUIUtility.RewindToControlID(window.controlID);
            window.controlID = GUIUtility.GetControlID(s_WindowHint ^ window.id, FocusType.Passive);
            s_CurrentWindow = window;
            GUILayoutUtility.Begin(window.layout, window.ClientRect);
            GUIClip.Push(window.rect, Vector2.zero, Vector2.zero, false);
            window.function(window.id);
            GUIClip.Pop();
            GUILayoutUtility.End();
            s_CurrentWindow = null;
        }
    }
}
