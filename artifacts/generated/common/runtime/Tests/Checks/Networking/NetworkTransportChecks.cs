// The transport's calls as a game makes them: the configuration records and their refusals, every
// manager call refused before Init, then two hosts of one started transport on 127.0.0.1 that
// connect, exchange a message and disconnect, the error bytes of bad ids and buffer sizes, the
// simulator's refusal, the websocket host connected to itself, and Shutdown. A NetworkIdentity is a
// component a game adds.
using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Threading;
using QueltEngine;
using QueltEngine.Networking;
using Object = QueltEngine.Object;

public class NetworkTransportChecks : CheckGroup
{
    const string NoManager = "Before using the library you should call Init() and do not forget to call Shutdown() afterwards";
    // Channel kinds of the configuration: reliable and unreliable.
    const int Reliable = 1;
    const int Unreliable = 0;
    const int ConnectEvent = 1;
    const int DataEvent = 0;
    const int DisconnectEvent = 2;
    const int NothingEvent = 3;
    const int WebSocketHost = 65534;

    public override string Name { get { return "NetworkTransport"; } }

    public override void Run()
    {
        CheckRecords();
        CheckBeforeInit();
        CheckTwoHosts();
        CheckIdentity();
    }

    static void CheckRecords()
    {
        ConnectionConfigInternal config = new ConnectionConfigInternal();
        Check.Equal((byte)0, config.AddChannel(Reliable), "the first channel's id");
        Check.Equal((byte)1, config.AddChannel(Unreliable), "the second channel's id");
        Check.Equal((byte)2, config.AddChannel(Reliable), "the third channel's id");
        Check.Equal(3, config.ChannelSize, "three channels");
        Check.Equal((byte)Unreliable, config.GetChannel(1), "a channel's kind");
        Check.Throws<IndexOutOfRangeException>(() => config.GetChannel(3), "requested channel greater than channel size",
            "the channel after the last");
        Check.Throws<IndexOutOfRangeException>(() => config.GetChannel(-1), "requested channel greater than channel size",
            "a negative channel id");
        Check.Throws<IndexOutOfRangeException>(() => config.InitPacketSize(10), "PacketSize is too small", "a tiny packet size");
        Check.Equal(0, config.InitSSLCAFilePath(new string('a', 1023)), "a path of 1023 bytes is stored");
        Check.Equal(1024, config.InitSSLCAFilePath(new string('b', 1024)), "a path of 1024 bytes is refused");
        // Two bytes a character in UTF-8: 512 of them fill the field.
        Check.Equal(1024, config.InitSSLCertFilePath(new string('\u00e9', 512)), "a path measured in UTF-8 bytes");
        config.Dispose();
        config.Dispose();
        Check.Throws<NullReferenceException>(() => config.AddChannel(Reliable), "GetRef", "a disposed configuration");

        HostTopologyInternal topology = new HostTopologyInternal(null, 4);
        Check.Throws<NullReferenceException>(() => topology.AddSpecialConnectionConfigWrapper(null), "GetRef",
            "a special configuration that is null");
        ConnectionConfigInternal special = new ConnectionConfigInternal();
        special.AddChannel(Reliable);
        Check.Equal(1, topology.AddSpecialConnectionConfigWrapper(special), "the first special configuration's id");
        special.Dispose();
        topology.Dispose();
        topology.Dispose();
        Check.Throws<NullReferenceException>(() => topology.InitReceivedPoolSize(8), "GetRef", "a disposed topology");

        GlobalConfigInternal global = new GlobalConfigInternal();
        global.InitMaxHosts(4);
        global.Dispose();
        Check.Throws<NullReferenceException>(() => global.InitMaxHosts(4), "GetRef", "a disposed global configuration");

        ConnectionSimulatorConfig simulator = new ConnectionSimulatorConfig(10, 20, 10, 20, 5.0f);
        simulator.Dispose();
        simulator.Dispose();
    }

    static void CheckBeforeInit()
    {
        Check.Equal(false, NetworkTransport.IsStarted, "not started before Init");
        byte error;
        Check.Throws<NullReferenceException>(() => NetworkTransport.Connect(0, "127.0.0.1", 1, 0, out error), NoManager, "Connect before Init");
        Check.Throws<NullReferenceException>(() => NetworkTransport.GetMaxPacketSize(), NoManager, "GetMaxPacketSize before Init");
        Check.Throws<NullReferenceException>(() => NetworkTransport.Send(0, 1, 0, new byte[1], 1, out error), NoManager, "Send before Init");
        Check.Throws<NullReferenceException>(() => NetworkTransport.GetOutgoingPacketCount(), NoManager, "a statistic before Init");
        Check.Equal(0, NetworkTransport.GetPacketSentRate(), "a rate that is always 0, before Init");
        Check.Equal(0, NetworkTransport.GetNetIOTimeuS(), "the I/O time, always 0");
        Check.Equal("", NetworkTransport.GetAssetId(null), "no asset id");
        int first = NetworkTransport.GetNextSceneId();
        Check.Equal(first + 1, NetworkTransport.GetNextSceneId(), "scene ids count up");
        NetworkTransport.AddSceneId(first + 10);
        Check.Equal(first + 11, NetworkTransport.GetNextSceneId(), "a scene id added moves the counter past it");
        NetworkTransport.AddSceneId(first);
        Check.Equal(first + 12, NetworkTransport.GetNextSceneId(), "an older scene id changes nothing");
    }

    // A server host on a port of 127.0.0.1 nobody holds: ports from a random start are tried
    // until one binds.
    static int AddServerHost(HostTopologyInternal topology, out int port)
    {
        System.Random random = new System.Random();
        port = random.Next(20000, 60000);
        for (int attempt = 0; attempt < 20; ++attempt, ++port)
        {
            int host = NetworkTransport.AddHost(topology, port, "127.0.0.1");
            if (host >= 0)
                return host;
        }
        return -1;
    }

    // The next event of a host other than "nothing", waited for in real time: the transport's own
    // threads deliver it.
    static int NextEvent(int hostId, out int connectionId, out int channelId, byte[] buffer, out int received, out byte error)
    {
        Stopwatch clock = Stopwatch.StartNew();
        for (;;)
        {
            int kind = NetworkTransport.ReceiveFromHost(hostId, out connectionId, out channelId, buffer, buffer.Length, out received, out error);
            if (kind != NothingEvent || clock.ElapsedMilliseconds > 10000)
                return kind;
            Thread.Sleep(2);
        }
    }

    static void CheckTwoHosts()
    {
        GlobalConfigInternal global = new GlobalConfigInternal();
        global.InitThreadAwakeTimeout(1);
        NetworkTransport.Init(global);
        global.Dispose();
        Check.Equal(true, NetworkTransport.IsStarted, "started by Init");

        ConnectionConfigInternal config = new ConnectionConfigInternal();
        byte reliable = config.AddChannel(Reliable);
        config.AddChannel(Unreliable);
        HostTopologyInternal topology = new HostTopologyInternal(config, 4);
        int serverPort;
        int server = AddServerHost(topology, out serverPort);
        int client = NetworkTransport.AddHost(topology, 0);
        Check.True(server >= 0 && client >= 0 && server != client, "two hosts");

        byte error;
        int toServer = NetworkTransport.Connect(client, "127.0.0.1", serverPort, 0, out error);
        Check.Equal((byte)0, error, "connect's error");
        Check.True(toServer > 0, "a connection id");

        byte[] buffer = new byte[64];
        int connectionId, channelId, received;
        Check.Equal(ConnectEvent, NextEvent(server, out connectionId, out channelId, buffer, out received, out error), "the server's connect event");
        int toClient = connectionId;
        Check.Equal(ConnectEvent, NextEvent(client, out connectionId, out channelId, buffer, out received, out error), "the client's connect event");
        Check.Equal(toServer, connectionId, "the client's event names its connection");

        byte[] message = { 1, 2, 3, 4, 5 };
        Check.Equal(true, NetworkTransport.Send(client, toServer, reliable, message, 5, out error), "a send");
        Check.Equal(DataEvent, NextEvent(server, out connectionId, out channelId, buffer, out received, out error), "the data event");
        Check.Equal(toClient, connectionId, "from the client's connection");
        Check.Equal((int)reliable, channelId, "on the reliable channel");
        Check.Equal(5, received, "the message's size");
        Check.Equal(5, buffer[4], "the message's last byte");
        Check.True(NetworkTransport.GetOutgoingMessageCountForHost(client, out error) >= 1, "the client counted its message");
        Check.Equal((byte)0, error, "a host's statistic");
        Check.True(NetworkTransport.GetOutgoingMessageCount() >= 1, "the transport counted it");

        // A message larger than the script's buffer stays queued and says how large it is.
        NetworkTransport.Send(client, toServer, reliable, new byte[40], 40, out error);
        Stopwatch clock = Stopwatch.StartNew();
        int kind;
        do
        {
            kind = NetworkTransport.ReceiveFromHost(server, out connectionId, out channelId, buffer, 8, out received, out error);
            if (kind == NothingEvent)
                Thread.Sleep(2);
        } while (kind == NothingEvent && clock.ElapsedMilliseconds < 10000);
        Check.Equal((byte)7, error, "a buffer too small for the message");
        Check.Equal(40, received, "the size it needs");
        Check.Equal(DataEvent, NextEvent(server, out connectionId, out channelId, buffer, out received, out error), "the kept message");
        Check.Equal(40, received, "arrives whole into a buffer that holds it");

        // A queued message leaves once the connection's queue is sent.
        Check.Equal(true, NetworkTransport.QueueMessageForSending(client, toServer, reliable, new byte[] { 9 }, 1, out error), "a message queued");
        Check.Equal(true, NetworkTransport.SendQueuedMessages(client, toServer, out error), "the queue sent");
        Check.Equal(DataEvent, NextEvent(server, out connectionId, out channelId, buffer, out received, out error), "the queued message");
        Check.Equal(9, buffer[0], "the queued message's byte");

        CheckBadIds(client, toServer, reliable);
        CheckEndPoints(client, serverPort, server, buffer);

        CheckWebSocketHost(topology, buffer);

        Check.Equal(0, NetworkTransport.ConnectWithSimulator(client, "127.0.0.1", serverPort, 0, out error,
            new ConnectionSimulatorConfig(0, 0, 0, 0, 0.0f)), "the player has no network simulation");
        Check.True(NetworkTransport.GetMaxPacketSize() > 0, "the largest packet");

        Check.Equal(true, NetworkTransport.Disconnect(client, toServer, out error), "a disconnect");
        Check.Equal(DisconnectEvent, NextEvent(server, out connectionId, out channelId, buffer, out received, out error), "the server's disconnect event");
        Check.Equal((byte)0, error, "an orderly disconnect");
        Check.Equal(true, NetworkTransport.RemoveHost(client), "the client host goes");
        Check.Equal(false, NetworkTransport.RemoveHost(client), "and is gone");
        topology.Dispose();
        config.Dispose();

        NetworkTransport.Shutdown();
        Check.Equal(false, NetworkTransport.IsStarted, "stopped by Shutdown");
        Check.Throws<NullReferenceException>(() => NetworkTransport.Disconnect(server, toClient, out error), NoManager, "a call after Shutdown");
        NetworkTransport.Shutdown();
    }

    // The websocket host connects to itself on 127.0.0.1: its outgoing and its accepted side are two
    // connections of host 65534, and a message crosses between them.
    static void CheckWebSocketHost(HostTopologyInternal topology, byte[] buffer)
    {
        System.Random random = new System.Random();
        int port = random.Next(20000, 60000);
        Check.Equal(WebSocketHost, NetworkTransport.AddWebsocketHost(topology, port, "127.0.0.1"), "the websocket host's id");
        Check.Equal(-1, NetworkTransport.AddWebsocketHost(topology, 0), "one websocket host at a time");
        byte error;
        int outgoing = NetworkTransport.Connect(WebSocketHost, "ws://127.0.0.1", port, 0, out error);
        Check.Equal((byte)0, error, "a websocket connect's error");
        Check.True(outgoing > 0, "a websocket connection id");
        int connectionId, channelId, received;
        int accepted = 0;
        for (int side = 0; side < 2; ++side)
        {
            Check.Equal(ConnectEvent, NextEvent(WebSocketHost, out connectionId, out channelId, buffer, out received, out error),
                "a websocket connect event");
            if (connectionId != outgoing)
                accepted = connectionId;
        }
        Check.True(accepted > 0, "the accepted side's connection");
        Check.Equal(true, NetworkTransport.Send(WebSocketHost, outgoing, 2, new byte[] { 7, 8, 9 }, 3, out error), "a websocket send");
        Check.Equal(DataEvent, NextEvent(WebSocketHost, out connectionId, out channelId, buffer, out received, out error), "the websocket message");
        Check.Equal(accepted, connectionId, "arrives on the accepted side");
        Check.Equal(2, channelId, "on its channel");
        Check.Equal(3, received, "whole");
        Check.Equal(9, buffer[2], "the websocket message's last byte");
        Check.Equal(true, NetworkTransport.Disconnect(WebSocketHost, outgoing, out error), "a websocket disconnect");
        for (int side = 0; side < 2; ++side)
        {
            Check.Equal(DisconnectEvent, NextEvent(WebSocketHost, out connectionId, out channelId, buffer, out received, out error),
                "a websocket disconnect event");
        }
        Check.Equal(true, NetworkTransport.RemoveHost(WebSocketHost), "the websocket host goes");
        Check.Equal(NothingEvent, NetworkTransport.ReceiveFromHost(WebSocketHost, out connectionId, out channelId, buffer, buffer.Length,
            out received, out error), "nothing from a removed websocket host");
        Check.Equal((byte)1, error, "a removed websocket host is a bad host");
    }

    static void CheckBadIds(int host, int connection, byte channel)
    {
        byte error;
        byte[] message = new byte[8];
        Check.Equal(false, NetworkTransport.Send(77, connection, channel, message, 8, out error), "a send from no host");
        Check.Equal((byte)1, error, "a bad host id");
        Check.Equal(false, NetworkTransport.Send(-1, connection, channel, message, 8, out error), "a send from a negative host");
        Check.Equal((byte)1, error, "a negative host id");
        int[] badConnections = { 3, 999, 70000, -1 };
        foreach (int bad in badConnections)
        {
            Check.Equal(false, NetworkTransport.Send(host, bad, channel, message, 8, out error), "a send on connection " + bad);
            Check.Equal((byte)2, error, "a bad connection id " + bad);
        }
        int[] badChannels = { 5, 256, -1 };
        foreach (int bad in badChannels)
        {
            Check.Equal(false, NetworkTransport.Send(host, connection, bad, message, 8, out error), "a send on channel " + bad);
            Check.Equal((byte)3, error, "a bad channel id " + bad);
        }
        // Sizes beside the script's array must lie within it.
        int[] badSizes = { 9, -1, int.MaxValue };
        foreach (int bad in badSizes)
        {
            Check.Equal(false, NetworkTransport.Send(host, connection, channel, message, bad, out error), "a send of size " + bad);
            Check.Equal((byte)5, error, "a size beyond the array: " + bad);
        }
        Check.Equal(false, NetworkTransport.Send(host, connection, channel, null, 1, out error), "a send of no array");
        Check.Equal((byte)5, error, "a size beside no array");
        Check.Equal(false, NetworkTransport.Send(host, connection, channel, message, 0, out error), "an empty message");
        Check.Equal((byte)5, error, "an empty message's error");
        Check.Equal(false, NetworkTransport.Send(host, connection, channel, new byte[65528], 65528, out error), "a message too long");
        Check.Equal((byte)7, error, "a message too long's error");
        int connectionId, channelId, received;
        Check.Equal(NothingEvent, NetworkTransport.ReceiveFromHost(host, out connectionId, out channelId, message, 9, out received, out error),
            "a receive into more than the array");
        Check.Equal((byte)5, error, "a receive size beyond the array");
        Check.Equal(NothingEvent, NetworkTransport.ReceiveFromHost(77, out connectionId, out channelId, message, 8, out received, out error),
            "a receive from no host");
        Check.Equal((byte)1, error, "a receive's bad host id");
        Check.Equal(0, NetworkTransport.GetCurrentRTT(77, connection, out error), "a statistic of no host");
        Check.Equal((byte)1, error, "a statistic's bad host id");
        Check.Equal(0, NetworkTransport.GetCurrentRTT(host, 999, out error), "a statistic of no connection");
        Check.Equal((byte)2, error, "a statistic's bad connection id");
        Check.Equal(false, NetworkTransport.Disconnect(host, 70000, out error), "a disconnect of an id beyond 16 bits");
        Check.Equal((byte)2, error, "a disconnect's bad connection id");
    }

    // Socket address records as a script lays them out: the family first, then the port and the
    // address in network order.
    static int ConnectEndPoint(int host, short family, int port, byte[] address, int length, out byte error)
    {
        IntPtr record = Marshal.AllocHGlobal(length);
        try
        {
            for (int i = 0; i < length; ++i)
                Marshal.WriteByte(record, i, 0);
            Marshal.WriteInt16(record, 0, family);
            Marshal.WriteByte(record, 2, (byte)(port >> 8));
            Marshal.WriteByte(record, 3, (byte)port);
            for (int i = 0; i < address.Length && 4 + i < length; ++i)
                Marshal.WriteByte(record, 4 + i, address[i]);
            object[] arguments = { host, record, length, 0, (byte)0 };
            int connection = (int)PrivateCalls.Call(typeof(NetworkTransport), "Internal_ConnectEndPoint", arguments);
            error = (byte)arguments[4];
            return connection;
        }
        finally
        {
            Marshal.FreeHGlobal(record);
        }
    }

    static void CheckEndPoints(int client, int serverPort, int server, byte[] buffer)
    {
        byte error;
        byte[] loopback = { 127, 0, 0, 1 };
        Check.Equal(0, ConnectEndPoint(client, 1, serverPort, loopback, 16, out error), "a record of the local family");
        Check.Equal((byte)8, error, "the local family refused");
        Check.Equal(0, ConnectEndPoint(client, 2, serverPort, loopback, 8, out error), "an IPv4 record cut short");
        Check.Equal((byte)8, error, "a record shorter than its family's refused");
        int connection = ConnectEndPoint(client, 2, serverPort, loopback, 16, out error);
        Check.Equal((byte)0, error, "an IPv4 record");
        Check.True(connection > 0, "connects");
        int connectionId, channelId, received;
        Check.Equal(ConnectEvent, NextEvent(server, out connectionId, out channelId, buffer, out received, out error),
            "the server hears the connection made from a record");
    }

    static void CheckIdentity()
    {
        GameObject holder = new GameObject("Network Identity Check");
        NetworkIdentity identity = holder.AddComponent<NetworkIdentity>();
        Check.True(identity != null, "a network identity added");
        Check.True(holder.GetComponent<NetworkIdentity>() == identity, "found again on its object");
        Check.True(identity.enabled, "enabled once added");
        Object.DestroyImmediate(holder);
    }
}
