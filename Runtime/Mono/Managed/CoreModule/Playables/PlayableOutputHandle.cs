// The name of a native output: its manager's slot and the slot version it was taken at.
using System;

namespace QueltEngine.Playables
{
    public partial struct PlayableOutputHandle : IEquatable<PlayableOutputHandle>
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        static readonly PlayableOutputHandle s_Null = new PlayableOutputHandle { m_Handle = IntPtr.Zero, m_Version = 10 };

        public static PlayableOutputHandle Null { get { return s_Null; } }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        public Type GetPlayableOutputType() { return INTERNAL_CALL_GetPlayableOutputTypeOf(ref this); }
        public Object GetReferenceObject() { return INTERNAL_CALL_GetInternalReferenceObject(ref this); }
        public void SetReferenceObject(Object target) { INTERNAL_CALL_SetInternalReferenceObject(ref this, target); }
        public object GetUserData() { return INTERNAL_CALL_GetInternalUserData(ref this); }
        public void SetUserData(object target) { INTERNAL_CALL_SetInternalUserData(ref this, target); }

        public PlayableHandle GetSourcePlayable()
        {
            PlayableHandle handle = PlayableHandle.Null;
            INTERNAL_CALL_GetSourcePlayableInternal(ref this, ref handle);
            return handle;
        }

        public void SetSourcePlayable(PlayableHandle target) { INTERNAL_CALL_SetSourcePlayableInternal(ref this, ref target); }
        public int GetSourceInputPort() { return INTERNAL_CALL_GetSourceInputPortInternal(ref this); }
        public void SetSourceInputPort(int port) { INTERNAL_CALL_SetSourceInputPortInternal(ref this, port); }
        public float GetWeight() { return INTERNAL_CALL_GetWeightInternal(ref this); }
        public void SetWeight(float weight) { INTERNAL_CALL_SetWeightInternal(ref this, weight); }

        public bool Equals(PlayableOutputHandle other) { return m_Handle == other.m_Handle && m_Version == other.m_Version; }
        public override bool Equals(object other) { return other is PlayableOutputHandle && Equals((PlayableOutputHandle)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }
        public static bool operator==(PlayableOutputHandle x, PlayableOutputHandle y) { return x.Equals(y); }
        public static bool operator!=(PlayableOutputHandle x, PlayableOutputHandle y) { return !x.Equals(y); }
    }
}
