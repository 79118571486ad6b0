// The identity of a network view, laid out as the engine's (level prefix, number, kind).
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkViewID
    {
#pragma warning disable 169, 649
        int m_LevelPrefix;
        int m_ID;
        int m_Type;
#pragma warning restore 169, 649

        public static NetworkViewID unassigned
        {
            get
            {
                NetworkViewID value;
                INTERNAL_get_unassigned(out value);
                return value;
            }
        }

        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }

        public NetworkPlayer owner
        {
            get
            {
                NetworkPlayer player;
                INTERNAL_CALL_Internal_GetOwner(ref this, out player);
                return player;
            }
        }

        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }

        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs) { return INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }

        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs) { return !(lhs == rhs); }

        public override bool Equals(object other) { return other is NetworkViewID && this == (NetworkViewID)other; }

        public override int GetHashCode() { return m_ID ^ m_LevelPrefix; }
    }
}
