// An off-mesh link as an agent reports it: ten 4-byte fields, all zero for no link.
using System.Runtime.InteropServices;

namespace QueltEngine.AI
{
    public enum OffMeshLinkType
    {
        LinkTypeManual = 0,
        LinkTypeDropDown = 1,
        LinkTypeJumpAcross = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct OffMeshLinkData
    {
        // The engine fills the fields.
#pragma warning disable 0649
        private int m_Valid;
        private int m_Activated;
        private int m_InstanceID;
        private OffMeshLinkType m_LinkType;
        private Vector3 m_StartPos;
        private Vector3 m_EndPos;
#pragma warning restore 0649

        public bool valid { get { return m_Valid != 0; } }
        public bool activated { get { return m_Activated != 0; } }
        public OffMeshLinkType linkType { get { return m_LinkType; } }
        public Vector3 startPos { get { return m_StartPos; } }
        public Vector3 endPos { get { return m_EndPos; } }
    }
}
