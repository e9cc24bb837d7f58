using System;
using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // The managed side of the immediate-mode GUI around a script's OnGUI;
    // the GUI bindings fill it in.
    public class GUIUtility
    {
        static int s_HotControl;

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

        internal static void BeginGUI(Event currentEvent, int skinMode, int instanceID, bool useGUILayout,
                                      IDList idList)
        {
        }

        internal static void EndGUI(bool layoutEnded, bool windowsEnded, IDList idList)
        {
        }

        // True when the exception belongs to the GUI and needs no report.
        internal static bool EndGUIFromException(Exception exception)
        {
            return exception is ExitGUIException;
        }

        internal static void BeginTabControlSearch()
        {
        }

        internal static void EndTabControlSearch(int direction)
        {
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int Internal_GetKeyboardControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_SetKeyboardControl(int control);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern IDList GetInGameWindowsIDList();
    }

    public class GUI
    {
        internal static void BeginWindows(Event currentEvent, int skinMode, IDList idList, int instanceID)
        {
        }

        internal static void EndWindows(IDList idList)
        {
        }
    }
}
