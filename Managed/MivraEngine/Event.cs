using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64
    }

    // One GUI input event. Its fields are the engine's event record, in the
    // record's order, so that the engine reads and writes them in place.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        internal int m_Type;
        internal Vector2 m_MousePosition;
        internal Vector2 m_Delta;
        internal int m_Button;
        internal int m_Modifiers;
        internal float m_Pressure;
        internal int m_ClickCount;
        internal char m_Character;
        internal ushort m_KeyCode;
        internal IntPtr m_CommandName;

        static Event s_Current;

        public Event()
        {
            m_Type = (int)EventType.Ignore;
        }

        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            CopyInternal(other, this);
        }

        ~Event()
        {
            if (m_CommandName != IntPtr.Zero)
                m_CommandName = ConvertStringToCString(m_CommandName, null);
        }

        // The event the GUI code is handling now.
        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value; }
        }

        public EventType type
        {
            get { return (EventType)m_Type; }
            set { m_Type = (int)value; }
        }

        public Vector2 mousePosition
        {
            get { return m_MousePosition; }
            set { m_MousePosition = value; }
        }

        public Vector2 delta
        {
            get { return m_Delta; }
            set { m_Delta = value; }
        }

        public int button
        {
            get { return m_Button; }
            set { m_Button = value; }
        }

        public EventModifiers modifiers
        {
            get { return (EventModifiers)m_Modifiers; }
            set { m_Modifiers = (int)value; }
        }

        public float pressure
        {
            get { return m_Pressure; }
            set { m_Pressure = value; }
        }

        public int clickCount
        {
            get { return m_ClickCount; }
            set { m_ClickCount = value; }
        }

        public char character
        {
            get { return m_Character; }
            set { m_Character = value; }
        }

        public KeyCode keyCode
        {
            get { return (KeyCode)m_KeyCode; }
            set { m_KeyCode = (ushort)value; }
        }

        public string commandName
        {
            get { return ConvertCStringToString(m_CommandName); }
            set { m_CommandName = ConvertStringToCString(m_CommandName, value); }
        }

        public bool shift
        {
            get { return (m_Modifiers & (int)EventModifiers.Shift) != 0; }
        }

        public bool control
        {
            get { return (m_Modifiers & (int)EventModifiers.Control) != 0; }
        }

        public bool alt
        {
            get { return (m_Modifiers & (int)EventModifiers.Alt) != 0; }
        }

        public bool command
        {
            get { return (m_Modifiers & (int)EventModifiers.Command) != 0; }
        }

        public bool functionKey
        {
            get { return (m_Modifiers & (int)EventModifiers.FunctionKey) != 0; }
        }

        public bool isKey
        {
            get { return type == EventType.KeyDown || type == EventType.KeyUp; }
        }

        public bool isMouse
        {
            get { return m_Type <= (int)EventType.MouseDrag; }
        }

        // The type as the control sees it: mouse and key events that belong
        // to another control count as ignored.
        public EventType GetTypeForControl(int controlID)
        {
            EventType t = type;
            if (GUIUtility.hotControl == 0)
                return t;
            if (isMouse && GUIUtility.hotControl != controlID && t != EventType.MouseDown)
                return EventType.Ignore;
            return t;
        }

        public void Use()
        {
            m_Type = (int)EventType.Used;
        }

        public override string ToString()
        {
            return "Event:" + type + " " + mousePosition.x + "," + mousePosition.y;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string ConvertCStringToString(IntPtr name);

        // Frees the old name; null gives none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr ConvertStringToCString(IntPtr oldName, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CopyInternal(Event from, Event to);
    }
}
