// The transport's static script face: the forms a game calls over the internal calls whose
// arguments differ from them.
namespace QueltEngine.Networking
{
    public static partial class NetworkTransport
    {
        public static void Init()
        {
            InitWithNoParameters();
        }

        public static void Init(GlobalConfigInternal config)
        {
            InitWithParameters(config);
        }

        public static int AddHost(HostTopologyInternal topology, int port, string ip)
        {
            return ip == null ? AddHostWrapperWithoutIp(topology, port, 0, 0) : AddHostWrapper(topology, ip, port, 0, 0);
        }

        public static int AddHost(HostTopologyInternal topology, int port)
        {
            return AddHostWrapperWithoutIp(topology, port, 0, 0);
        }

        public static int AddHost(HostTopologyInternal topology)
        {
            return AddHostWrapperWithoutIp(topology, 0, 0, 0);
        }

        public static int AddWebsocketHost(HostTopologyInternal topology, int port, string ip)
        {
            return ip == null ? AddWsHostWrapperWithoutIp(topology, port) : AddWsHostWrapper(topology, ip, port);
        }

        public static int AddWebsocketHost(HostTopologyInternal topology, int port)
        {
            return AddWsHostWrapperWithoutIp(topology, port);
        }

        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }

        public static bool QueueMessageForSending(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            return QueueMessageForSendingWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }

        public static void GetConnectionInfo(int hostId, int connectionId, out string address, out int port, out ulong network,
            out ushort dstNode, out byte error)
        {
            address = GetConnectionInfo(hostId, connectionId, out port, out network, out dstNode, out error);
        }

        public static bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer,
            int size, int timeout, out byte error)
        {
            if (buffer == null)
                return StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, out error);
            return StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout, out error);
        }
    }
}
