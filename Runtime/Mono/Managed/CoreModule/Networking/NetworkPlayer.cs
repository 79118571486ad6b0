// A connected peer as scripts name it: its player ID.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkPlayer
    {
        int m_Index;

        // This peer's own player answers with its local values.
        public string ipAddress { get { return m_Index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(m_Index); } }
        public int port { get { return m_Index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(m_Index); } }
        public string guid { get { return m_Index == Internal_GetPlayerIndex() ? Internal_GetLocalGUID() : Internal_GetGUID(m_Index); } }
        public string externalIP { get { return Internal_GetExternalIP(); } }
        public int externalPort { get { return Internal_GetExternalPort(); } }

        // No player: the ID -1.
        internal static NetworkPlayer Unassigned
        {
            get
            {
                NetworkPlayer value = new NetworkPlayer();
                value.m_Index = -1;
                return value;
            }
        }

        internal void SetIndex(int index) { m_Index = index; }

        public override string ToString() { return m_Index.ToString(); }

        public static bool operator ==(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.m_Index == rhs.m_Index; }

        public static bool operator !=(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.m_Index != rhs.m_Index; }

        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).m_Index == m_Index; }

        public override int GetHashCode() { return m_Index.GetHashCode(); }
    }
}
