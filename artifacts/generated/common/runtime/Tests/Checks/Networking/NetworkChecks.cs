// The legacy networking family in the player without a connection: neutral answers, the view ID
// and player texts, a stream used outside serialization, and a ping of the loopback.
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
