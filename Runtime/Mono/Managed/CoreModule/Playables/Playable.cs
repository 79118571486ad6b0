// A script's playable: a value wrapping the playable's handle, as the engine passes it to the
// callbacks of a behaviour.
using System;

namespace QueltEngine.Playables
{
    public partial struct Playable : IEquatable<Playable>
    {
        PlayableHandle m_Handle;

        static readonly Playable s_Null = new Playable(PlayableHandle.Null);

        internal Playable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public static Playable Null { get { return s_Null; } }

        public PlayableHandle GetHandle()
        {
            return m_Handle;
        }

        public bool Equals(Playable other)
        {
            return m_Handle == other.m_Handle;
        }

        public override bool Equals(object other)
        {
            return other is Playable && Equals((Playable)other);
        }

        public override int GetHashCode()
        {
            return m_Handle.GetHashCode();
        }
    }
}
