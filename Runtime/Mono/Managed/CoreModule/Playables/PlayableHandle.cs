// The name of a native playable: its manager's slot and the slot version it was taken at. The
// engine reads and writes it as two words, so the fields keep this order.
using System;

namespace QueltEngine.Playables
{
    public partial struct PlayableHandle : IEquatable<PlayableHandle>
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        static readonly PlayableHandle s_Null = new PlayableHandle { m_Handle = IntPtr.Zero, m_Version = 10 };

        public static PlayableHandle Null { get { return s_Null; } }

        public bool Equals(PlayableHandle other)
        {
            return m_Handle == other.m_Handle && m_Version == other.m_Version;
        }

        public override bool Equals(object other)
        {
            return other is PlayableHandle && Equals((PlayableHandle)other);
        }

        public override int GetHashCode()
        {
            return m_Handle.GetHashCode() ^ m_Version.GetHashCode();
        }

        public static bool operator==(PlayableHandle x, PlayableHandle y) { return x.Equals(y); }
        public static bool operator!=(PlayableHandle x, PlayableHandle y) { return !x.Equals(y); }
    }
}
