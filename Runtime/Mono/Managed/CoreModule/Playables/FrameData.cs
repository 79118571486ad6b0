// What a behaviour's frame callbacks hear of the pass: 32 bytes the engine fills in this order.
namespace QueltEngine.Playables
{
    public struct FrameData
    {
        [System.Flags]
        internal enum Flags
        {
            Evaluate = 1,
            SeekOccurred = 2,
            Loop = 4,
            Hold = 8,
        }

        internal ulong m_FrameID;
        internal double m_DeltaTime;
        internal float m_Weight;
        internal float m_EffectiveWeight;
        internal float m_EffectiveSpeed;
        internal Flags m_Flags;

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public float effectiveSpeed { get { return m_EffectiveSpeed; } }
        /// <summary>The graph was evaluated by hand (Evaluate) rather than by the frame.</summary>
        public bool evaluate { get { return (m_Flags & Flags.Evaluate) != 0; } }
        /// <summary>The time was set since the last frame instead of advanced.</summary>
        public bool seekOccurred { get { return (m_Flags & Flags.SeekOccurred) != 0; } }
        /// <summary>The last advance wrapped around the duration.</summary>
        public bool timeLooped { get { return (m_Flags & Flags.Loop) != 0; } }
        /// <summary>The last advance stopped at the duration.</summary>
        public bool timeHeld { get { return (m_Flags & Flags.Hold) != 0; } }
        /// <summary>The flags as the engine wrote them.</summary>
        public int flags { get { return (int)m_Flags; } }
    }
}
