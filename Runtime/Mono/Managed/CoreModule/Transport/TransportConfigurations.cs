// The transport's configuration records as scripts hold them: each wrapper keeps the address of
// its native record in its first field, made by its constructor and freed by Dispose (or by the
// finalizer of a wrapper never disposed); a second Dispose finds the field empty.
namespace QueltEngine.Networking
{
    public sealed partial class ConnectionSimulatorConfig : System.IDisposable
    {
        internal System.IntPtr m_Ptr;

        ~ConnectionSimulatorConfig()
        {
            Dispose();
        }
    }

    public sealed partial class ConnectionConfigInternal : System.IDisposable
    {
        internal System.IntPtr m_Ptr;

        public ConnectionConfigInternal()
        {
            InitWrapper();
        }

        ~ConnectionConfigInternal()
        {
            Dispose();
        }
    }

    public sealed partial class HostTopologyInternal : System.IDisposable
    {
        internal System.IntPtr m_Ptr;

        public HostTopologyInternal(ConnectionConfigInternal defaultConfig, int maxDefaultConnections)
        {
            InitWrapper(defaultConfig, maxDefaultConnections);
        }

        ~HostTopologyInternal()
        {
            Dispose();
        }
    }

    public sealed partial class GlobalConfigInternal : System.IDisposable
    {
        internal System.IntPtr m_Ptr;

        public GlobalConfigInternal()
        {
            InitWrapper();
        }

        ~GlobalConfigInternal()
        {
            Dispose();
        }
    }
}
