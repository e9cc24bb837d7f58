using System;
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
            return IDList.CalculateNextFromHintList(s_IDList.m_Ptr, hint);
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
        }

        internal static void EndGUI(bool layoutEnded, bool windowsEnded, IDList idList)
        {
            Event e = Event.current;
            if (e != null)
                GUIClip.End((int)e.type);
            Event.current = null;
        }

        // True when the exception belongs to the GUI and needs no report.
        internal static bool EndGUIFromException(Exception exception)
        {
            GUIClip.EndThroughException();
            Event.current = null;
            return exception is ExitGUIException;
        }

        // The event being handled; there is none outside OnGUI.
        internal static Event CurrentGUIEvent
        {
            get
            {
                Event e = Event.current;
                if (e == null)
                    throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
                return e;
            }
        }

        internal static void BeginTabControlSearch()
        {
        }

        internal static void EndTabControlSearch(int direction)
        {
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
