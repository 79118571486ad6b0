// The legacy networking family in the player without a connection: neutral answers, the view ID
// and player texts, a stream used outside serialization, the outside services' settings, the
// master server's client before it is used, and a ping of the loopback.
using System;
using System.Threading;
using QueltEngine;

public class NetworkChecks : CheckGroup
{
    public override string Name { get { return "Network"; } }

    public override void Run()
    {
        Check.True(!Network.isServer && !Network.isClient, "no connection: neither server nor client");
        Check.Equal(NetworkPeerType.Disconnected, Network.peerType, "no connection: disconnected");
        Check.Equal(0, Network.connections.Length, "no connection: no players");
        Check.Equal("-1", Network.player.ToString(), "no connection: no player ID");
        Check.Equal("AllocatedID: 0", NetworkViewID.unassigned.ToString(), "the unassigned view ID's text");
        Check.True(NetworkViewID.unassigned == new NetworkViewID(), "the unassigned view ID is all zero");
        Check.True(!NetworkViewID.unassigned.isMine, "the unassigned view ID is nobody's");
        Check.Equal("0", new NetworkPlayer().ToString(), "a player's text is its ID");
        Check.Equal("", new NetworkPlayer().ipAddress, "a player that is not connected has no address");
        Check.Throws<NullReferenceException>(() => { bool writing = new BitStream().isWriting; }, "CHECK_PTR",
            "a stream outside serialization");

        // The outside services' settings: their defaults, and texts that are addresses taken. The
        // facilitator's address is set before it is read, so that no default host is resolved.
        if (Network.sendRate > 0)
        {
            Check.Equal(10746, Network.proxyPort, "the proxy's default port");
            Check.True(!Network.useProxy && !Network.useNat, "no proxy and no NAT punch-through by default");
            Network.proxyIP = "127.0.0.1";
            Network.proxyPort = 70000;
            Check.Equal("127.0.0.1", Network.proxyIP, "the proxy address set from text");
            Check.Equal(70000 & 0xFFFF, Network.proxyPort, "the proxy port keeps its low 16 bits");
            Network.proxyPassword = "relay";
            Check.Equal("relay", Network.proxyPassword, "the proxy password");
            Network.natFacilitatorIP = "127.0.0.1";
            Check.Equal("127.0.0.1:50005", Network.natFacilitatorIP, "the facilitator address with its default port");
            Network.proxyPassword = "";
            Check.Equal(10737, Network.connectionTesterPort, "the connection tester's default port");
            Network.connectionTesterIP = "127.0.0.1";
            Check.Equal("127.0.0.1", Network.connectionTesterIP, "the connection tester's address set from text");
        }
        // The master server's client, without a registration or a query.
        if (MasterServer.port != 0)
        {
            Check.Equal("0.0.0.0", MasterServer.ipAddress, "the master server's address before it is set");
            Check.Equal(23466, MasterServer.port, "the master server's default port");
            Check.Equal(10, MasterServer.updateRate, "the default update rate");
            Check.Equal(0, MasterServer.PollHostList().Length, "no host list before a query");
            MasterServer.ipAddress = "127.0.0.1";
            Check.Equal("127.0.0.1", MasterServer.ipAddress, "the master server's address set from text");
            MasterServer.dedicatedServer = true;
            Check.True(MasterServer.dedicatedServer, "a dedicated server");
            MasterServer.dedicatedServer = false;
        }

        Ping ping = new Ping("127.0.0.1");
        // The network manager's ping thread measures it; without a manager nothing does.
        if (Network.sendRate > 0)
        {
            DateTime deadline = DateTime.Now.AddSeconds(10);
            while (!ping.isDone && DateTime.Now < deadline)
                Thread.Sleep(10);
            Check.True(ping.isDone, "a ping of the loopback ends");
            Check.True(ping.time >= 0, "a ping of the loopback has a time");
            Check.Equal("127.0.0.1", ping.ip, "the pinged address");
        }
        ping.DestroyPing();
        Check.True(!ping.isDone, "a destroyed ping is not done");
        Check.Throws<NullReferenceException>(() => { int time = ping.time; }, "GetRef", "a destroyed ping's time");
    }
}
