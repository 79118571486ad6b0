// A GUI event: the native record the GUI hands to OnGUI code, or one a script makes. An event
// made by the script (new Event(), new Event(other)) owns its record; one that wraps a record of
// the input queue or a GUI state only points at it, and its finalizer leaves the record alone.
// The extern declarations come from the GUI's binding tables (Runtime/IMGUI/Scripting).
//
// What is this project's own choice here (the engine fixes only the internal calls): the
// one master event per display whose record the display's GUI state uses, and `current` naming the
// master event of the display being handled.
using System;

namespace QueltEngine
{
    public sealed partial class Event
    {
        // The native record; the engine reads it as the object's first field.
        internal IntPtr m_Ptr;

        // One master event per display, whose record the display's GUI state reads and writes.
        static Event[] s_MasterEvents = new Event[8];
        static Event s_Current;

        public Event() { Init(0); }
        public Event(int displayIndex) { Init(displayIndex); }
        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
        }

        internal Event(IntPtr ptr) { InitPtr(ptr); }

        ~Event() { Cleanup(); }

        /// The event the GUI code of the running display handles.
        public static Event current
        {
            get { return s_Current; }
            set
            {
                if (value == null)
                    return;
                s_Current = value;
                Internal_SetNativeEvent(value.m_Ptr);
            }
        }

        public Vector2 mousePosition
        {
            get { Vector2 value; Internal_GetMousePosition(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }

        public Vector2 delta
        {
            get { Vector2 value; Internal_GetMouseDelta(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }

        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } }
        public bool control { get { return (modifiers & EventModifiers.Control) != 0; } }
        public bool alt { get { return (modifiers & EventModifiers.Alt) != 0; } }
        public bool isMouse { get { EventType t = type; return t == EventType.MouseMove || t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseDrag; } }
        public bool isKey { get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; } }

        public void Use() { Internal_Use(); }

        // The engine frees the master events' records when the GUI module shuts down.
        static void Internal_ReleaseMasterEvents()
        {
            for (int i = 0; i < s_MasterEvents.Length; ++i)
            {
                if (s_MasterEvents[i] == null)
                    continue;
                s_MasterEvents[i].Cleanup();
                GC.SuppressFinalize(s_MasterEvents[i]);
                s_MasterEvents[i] = null;
            }
            s_Current = null;
        }

        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (displayIndex < 0 || displayIndex >= s_MasterEvents.Length)
                return;
            if (s_MasterEvents[displayIndex] == null)
                s_MasterEvents[displayIndex] = new Event(displayIndex);
            s_Current = s_MasterEvents[displayIndex];
            Internal_SetNativeEvent(s_Current.m_Ptr);
        }
    }
}
