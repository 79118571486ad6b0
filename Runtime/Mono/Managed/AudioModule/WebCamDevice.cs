// One camera of the machine as WebCamTexture.devices lists it.
namespace QueltEngine
{
    public struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name { get { return m_Name; } }
        public bool isFrontFacing { get { return (m_Flags & 1) != 0; } }
    }
}
