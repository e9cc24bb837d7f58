using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MivraEngine
{
    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2
    }

    // The managed side of the immediate-mode GUI around a script's OnGUI:
    // the engine brackets every call with BeginGUI and EndGUI.
    public class GUIUtility
    {
        static int s_HotControl;
        static IDList s_IDList;
        static string s_NextControlName;
        // The names given in this layout pass and the one before; a name no
        // longer given is forgotten.
        static Dictionary<string, int> s_NamedControls = new Dictionary<string, int>();
        static Dictionary<string, int> s_EarlierNamedControls = new Dictionary<string, int>();
        // The keyboard controls a Tab key-down passed, in the order it met them.
        static List<int> s_TabTargets;

        // The control that owns the mouse; 0 for none.
        public static int hotControl
        {
            get { return s_HotControl; }
            set { s_HotControl = value; }
        }

        public static int keyboardControl
        {
            get { return Internal_GetKeyboardControl(); }
            set { Internal_SetKeyboardControl(value); }
        }

        // The same hints in the same order get the same IDs in every event.
        public static int GetControlID(int hint, FocusType focus)
        {
            if (s_IDList == null)
                return 0;
            int id = IDList.CalculateNextFromHintList(s_IDList.m_Ptr, hint);
            if (s_NextControlName != null)
            {
                s_NamedControls[s_NextControlName] = id;
                s_NextControlName = null;
            }
            if (focus == FocusType.Keyboard && s_TabTargets != null && IsTabKeyDown(CurrentGUIEvent))
                s_TabTargets.Add(id);
            return id;
        }

        // Makes the list the one controls take their IDs from; answers the one before.
        internal static IDList SwapIDList(IDList list)
        {
            IDList previous = s_IDList;
            s_IDList = list;
            return previous;
        }

        // The next control gets the ID given earlier, so that a part of the
        // GUI keeps its IDs when it runs alone or in another order.
        internal static void RewindToControlID(int id)
        {
            if (s_IDList == null)
                return;
            IDList.ResetIdx(s_IDList.m_Ptr);
            IDList.Internal_SkipToControlID(s_IDList.m_Ptr, id);
        }

        internal static void SetNextControlName(string name)
        {
            s_NextControlName = name;
        }

        internal static int NamedControl(string name)
        {
            int id;
            if (name == null)
                return 0;
            if (s_NamedControls.TryGetValue(name, out id) || s_EarlierNamedControls.TryGetValue(name, out id))
                return id;
            return 0;
        }

        internal static string NameOfControl(int id)
        {
            foreach (Dictionary<string, int> names in new[] {s_NamedControls, s_EarlierNamedControls})
                foreach (KeyValuePair<string, int> pair in names)
                    if (pair.Value == id && id != 0)
                        return pair.Key;
            return "";
        }

        internal static void StartLayoutPass()
        {
            Dictionary<string, int> earlier = s_EarlierNamedControls;
            s_EarlierNamedControls = s_NamedControls;
            s_NamedControls = earlier;
            s_NamedControls.Clear();
        }

        public static int GetControlID(FocusType focus)
        {
            return GetControlID(0, focus);
        }

        public static Vector2 GUIToScreenPoint(Vector2 guiPoint)
        {
            return GUIClip.Unclip(guiPoint);
        }

        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint)
        {
            return GUIClip.Clip(screenPoint);
        }

        public static void ExitGUI()
        {
            Internal_ExitGUI();
            throw new ExitGUIException();
        }

        internal static void BeginGUI(Event currentEvent, int skinMode, int instanceID, bool useGUILayout,
                                      IDList idList)
        {
            Event.current = currentEvent;
            s_IDList = idList;
            if (idList != null)
                IDList.ResetIdx(idList.m_Ptr);
            GUI.BeginPass(skinMode);
            GUIClip.Begin(currentEvent, (int)currentEvent.type);
            // The windows step passes no script: each window lays itself out.
            GUILayoutUtility.Abandon();
            if (useGUILayout && instanceID != 0)
                GUILayoutUtility.BeginScript(instanceID);
        }

        internal static void EndGUI(bool layoutEnded, bool windowsEnded, IDList idList)
        {
            Event e = Event.current;
            try
            {
                GUILayoutUtility.End();
                if (e == null)
                    return;
                if (windowsEnded && e.type == EventType.Repaint)
                    GUI.DrawWindows(e);
                GUIClip.End((int)e.type);
            }
            catch (Exception exception)
            {
                if (!EndGUIFromException(exception))
                    throw;
            }
            finally
            {
                Event.current = null;
            }
        }

        // True when the exception belongs to the GUI and needs no report.
        internal static bool EndGUIFromException(Exception exception)
        {
            GUILayoutUtility.Abandon();
            GUIClip.EndThroughException();
            Event.current = null;
            return exception is ExitGUIException;
        }

        internal static void CheckOnGUI()
        {
            if (Event.current == null)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }

        // The event being handled; there is none outside OnGUI.
        internal static Event CurrentGUIEvent
        {
            get
            {
                CheckOnGUI();
                return Event.current;
            }
        }

        static bool IsTabKeyDown(Event e)
        {
            return e.type == EventType.KeyDown && (e.character == '\t' || e.character == (char)25);
        }

        internal static void BeginTabControlSearch()
        {
            s_TabTargets = new List<int>();
        }

        // Tab moves the keyboard to the next keyboard control the key passed,
        // back-Tab to the one before; from no control to the first or last.
        internal static void EndTabControlSearch(int direction)
        {
            List<int> targets = s_TabTargets;
            s_TabTargets = null;
            if (targets == null || targets.Count == 0 || direction == 0)
                return;
            int index = targets.IndexOf(keyboardControl);
            if (index < 0)
                index = direction > 0 ? 0 : targets.Count - 1;
            else
                index = ((index + Math.Sign(direction)) % targets.Count + targets.Count) % targets.Count;
            keyboardControl = targets[index];
        }

        // Set while a text field has keyboard focus.
        internal static extern bool textFieldInput
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The system clipboard's text; empty when it holds none.
        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Where the focused text field's cursor is, for the input method's window.
        internal static Vector2 textFieldCursorPos
        {
            get { Vector2 value; INTERNAL_get_textFieldCursorPos(out value); return value; }
            set { INTERNAL_set_textFieldCursorPos(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_textFieldCursorPos(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_textFieldCursorPos(ref Vector2 value);

        public static extern string compositionString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        internal static bool mouseUsed
        {
            get { return GetMouseUsed(); }
            set { SetMouseUsed(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int Internal_GetKeyboardControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_SetKeyboardControl(int control);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern IDList GetInGameWindowsIDList();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDidGUIWindowsEatLastEvent(bool ate);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExitGUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetHasKeyboardControl(bool has);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetKeyboardDirection(int direction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetKeyboardDirection();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool CurrentScriptHasKeyboardFocus();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetMouseUsed();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetMouseUsed(bool used);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetKeyboardScriptInstanceID(int instanceID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern GUISkin Internal_LoadSkin(int skinIndex);
    }
}
