// The legacy networking run, on the object "Legacy" whose network view (scene view 1) observes its
// transform. Three players take part, chosen by "-role":
//   server  starts a server on "-port" (0: one the system picks), registers it at the master server ("-master", a port of
//           127.0.0.1), walks the object along a path once the first client came (logging every
//           position it set), sends that client 200 counted RPCs and the path it logged, and after
//           the client's 200 replies one buffered RPC ("LEGACY buffered sent"); it disconnects
//           once both clients left.
//   client  finds the server in the master server's host list, connects, compares the positions
//           its transform took with the path the server sent, checks the 200 RPCs and replies
//           with 200, and disconnects once it also heard the buffered RPC.
//   late    connects directly after the buffered RPC was sent: the server's buffer must replay it,
//           and the object must stand at the path's end.
// Every player gives up after "-seconds" of wall time (its frames are bounded by NetworkGameBound).
using System;
using System.Collections.Generic;
using System.Globalization;
using QueltEngine;

public class LegacyNetworkRun : MonoBehaviour
{
    const string kGameType = "QueltLegacyNetworkRun";
    const string kGameName = "Legacy Arena";
    const string kComment = "two clients, one of them late";
    const int kRPCCount = 200;
    const int kRPCsPerFrame = 25;
    const int kPathSteps = 12;
    const float kStepSeconds = 0.25f;
    const float kTolerance = 1e-4f;

    string m_Role;
    int m_ServerPort;
    float m_Deadline;
    bool m_Finished;
    NetworkView m_View;

    // The server's side.
    NetworkPlayer m_First;
    bool m_HaveFirst;
    int m_Connections;
    int m_Disconnections;
    int m_Step;
    float m_NextStepAt;
    readonly List<Vector3> m_Sent = new List<Vector3>();
    bool m_PathSent;
    int m_CountsSent;
    int m_RepliesHeard;
    string m_ReplyFault;
    bool m_BufferedSent;

    // The clients' side.
    float m_NextQueryAt;
    bool m_Listed;
    Vector3 m_LastSeen;
    readonly List<Vector3> m_Seen = new List<Vector3>();
    Vector3[] m_ServerPath;
    float m_PathDueBy;
    bool m_PathChecked;
    int m_CountsHeard;
    string m_CountFault;
    bool m_RepliesSent;
    bool m_BufferedHeard;
    float m_LateStateDueBy;
    bool m_LateStateChecked;
    bool m_Disconnecting;

    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Text(Vector3 value) { return Text(value.x) + " " + Text(value.y) + " " + Text(value.z); }
    static string CountText(int i) { return "message " + i.ToString(CultureInfo.InvariantCulture); }
    static string ReplyText(int i) { return "reply " + i.ToString(CultureInfo.InvariantCulture); }

    // Where the server puts the object at step k: every coordinate changes from one step to the next.
    static Vector3 PathPoint(int k) { return new Vector3(0.125f + 0.37f * k, -1.5f * k, 0.01f * k * k); }

    static bool Near(Vector3 a, Vector3 b)
    {
        return Math.Abs(a.x - b.x) <= kTolerance && Math.Abs(a.y - b.y) <= kTolerance && Math.Abs(a.z - b.z) <= kTolerance;
    }

    void Start()
    {
        if (!NetworkGameCommandLine.IsRun("legacy"))
        {
            enabled = false;
            return;
        }
        m_Role = NetworkGameCommandLine.Role;
        m_ServerPort = NetworkGameCommandLine.IntOption("-port", 0);
        m_Deadline = Time.realtimeSinceStartup + NetworkGameCommandLine.IntOption("-seconds", 60);
        m_View = GetComponent<NetworkView>();
        m_LastSeen = transform.position;
        Application.targetFrameRate = 60;
        // The connections' peers reach the log, where the test reads that they are all loopback.
        Network.logLevel = NetworkLogLevel.Informational;
        MasterServer.ipAddress = "127.0.0.1";
        MasterServer.port = NetworkGameCommandLine.IntOption("-master", 0);
        if (!NetworkGameCheck.That("legacyView", m_View != null && m_View.observed == transform,
                m_View == null ? "no network view on " + name : "the view observes " + m_View.observed))
        {
            Finish();
            return;
        }
        if (m_Role == "server")
        {
            NetworkConnectionError result = Network.InitializeServer(4, m_ServerPort, false);
            if (!NetworkGameCheck.Equal("legacyServerStarted", NetworkConnectionError.NoError, result))
                Finish();
        }
        else if (m_Role == "late")
        {
            NetworkConnectionError result = Network.Connect("127.0.0.1", m_ServerPort);
            if (!NetworkGameCheck.Equal("legacyConnecting", NetworkConnectionError.NoError, result))
                Finish();
        }
        else if (m_Role != "client")
        {
            NetworkGameCheck.Fail("legacyRole", "unknown role '" + m_Role + "'");
            Finish();
        }
    }

    void Update()
    {
        if (m_Finished)
            return;
        if (Time.realtimeSinceStartup > m_Deadline)
        {
            NetworkGameCheck.Fail("legacyWallBound", "the " + m_Role + " still waits: " + Progress());
            Finish();
            return;
        }
        if (m_Role == "server")
            UpdateServer();
        else if (m_Role == "client")
            UpdateClient();
        else
            UpdateLateClient();
    }

    string Progress()
    {
        return "listed " + m_Listed + " connections " + m_Connections + " step " + m_Step + " counts sent " + m_CountsSent +
            " heard " + m_CountsHeard + " replies heard " + m_RepliesHeard + " path checked " + m_PathChecked + " buffered sent " +
            m_BufferedSent + " heard " + m_BufferedHeard + " seen " + m_Seen.Count + " disconnections " + m_Disconnections;
    }

    void Finish()
    {
        m_Finished = true;
        NetworkGameCheck.Done();
    }

    // The server.

    void OnServerInitialized(NetworkPlayer player)
    {
        if (!enabled || m_Role != "server")
            return;
        // With "-port 0" the system picked the port: the test reads it here to tell the clients.
        Debug.Log("LEGACY OnServerInitialized " + player + " listening on port " + Network.player.port);
        m_ServerPort = Network.player.port;
        MasterServer.RegisterHost(kGameType, kGameName, kComment);
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        if (!enabled || m_Role != "server")
            return;
        ++m_Connections;
        Debug.Log("LEGACY OnPlayerConnected " + player + " from " + player.ipAddress + ":" + player.port);
        NetworkGameCheck.Equal(m_Connections == 1 ? "legacyPlayerConnected" : "legacyLatePlayerConnected", "127.0.0.1", player.ipAddress);
        if (m_Connections == 1)
        {
            m_First = player;
            m_HaveFirst = true;
            m_NextStepAt = Time.realtimeSinceStartup + kStepSeconds;
        }
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        if (!enabled || m_Role != "server")
            return;
        ++m_Disconnections;
        Debug.Log("LEGACY OnPlayerDisconnected " + player);
    }

    void UpdateServer()
    {
        if (!m_HaveFirst)
            return;
        if (m_Step < kPathSteps && Time.realtimeSinceStartup >= m_NextStepAt)
        {
            ++m_Step;
            transform.position = PathPoint(m_Step);
            Vector3 set = transform.position;
            m_Sent.Add(set);
            Debug.Log("LEGACY sent " + m_Step + " " + Text(set));
            m_NextStepAt = Time.realtimeSinceStartup + kStepSeconds;
        }
        else if (m_Step == kPathSteps && !m_PathSent && Time.realtimeSinceStartup >= m_NextStepAt)
        {
            m_PathSent = true;
            m_View.RPC("ServerPath", m_First, (object)m_Sent.ToArray());
        }
        for (int i = 0; i < kRPCsPerFrame && m_CountsSent < kRPCCount; ++i, ++m_CountsSent)
            m_View.RPC("Count", m_First, m_CountsSent, CountText(m_CountsSent));
        if (!m_BufferedSent && m_PathSent && m_RepliesHeard == kRPCCount)
        {
            m_BufferedSent = true;
            m_View.RPC("Buffered", RPCMode.OthersBuffered, 42, "kept for late joiners");
            Debug.Log("LEGACY buffered sent");
        }
        if (m_BufferedSent && m_Disconnections == 2 && !m_Disconnecting)
        {
            m_Disconnecting = true;
            Network.Disconnect();
        }
    }

    void OnMasterServerEvent(MasterServerEvent message)
    {
        if (!enabled)
            return;
        Debug.Log("LEGACY OnMasterServerEvent " + message);
        if (m_Role == "server")
            NetworkGameCheck.Equal("legacyRegistered", MasterServerEvent.RegistrationSucceeded, message);
        else if (m_Role == "client" && message == MasterServerEvent.HostListReceived && !m_Listed)
            CheckHostList(MasterServer.PollHostList());
    }

    void OnFailedToConnectToMasterServer(NetworkConnectionError error)
    {
        if (enabled)
            NetworkGameCheck.Fail("legacyMasterServer", m_Role + " could not reach the master server: " + error);
    }

    [RPC]
    void Back(int i, string text)
    {
        if (m_Role == "server")
            HearCounted("legacyRepliesArrived", i, text, ReplyText(m_RepliesHeard), ref m_RepliesHeard, ref m_ReplyFault);
    }

    // One of the 200 counted calls: the first that comes out of order is kept for the check, which
    // is logged when the last one came.
    static void HearCounted(string check, int i, string text, string expected, ref int heard, ref string fault)
    {
        if (fault == null && (i != heard || text != expected))
            fault = "call " + heard + " came as " + i + " '" + text + "'";
        if (++heard == kRPCCount)
            NetworkGameCheck.That(check, fault == null, fault);
    }

    // The first client.

    void UpdateClient()
    {
        if (!m_Listed && Time.realtimeSinceStartup >= m_NextQueryAt)
        {
            // The server may not have registered yet: ask again until the list holds it.
            m_NextQueryAt = Time.realtimeSinceStartup + 0.5f;
            MasterServer.RequestHostList(kGameType);
        }
        RecordPosition();
        if (m_ServerPath != null && !m_PathChecked &&
            ((m_Seen.Count > 0 && Near(m_Seen[m_Seen.Count - 1], m_ServerPath[m_ServerPath.Length - 1])) || Time.realtimeSinceStartup > m_PathDueBy))
            CheckPath();
        if (m_CountsHeard == kRPCCount && !m_RepliesSent)
        {
            m_RepliesSent = true;
            for (int i = 0; i < kRPCCount; ++i)
                m_View.RPC("Back", RPCMode.Server, i, ReplyText(i));
        }
        if (m_PathChecked && m_RepliesSent && m_BufferedHeard && !m_Disconnecting)
        {
            m_Disconnecting = true;
            Network.Disconnect();
        }
    }

    void CheckHostList(HostData[] hosts)
    {
        if (hosts.Length == 0)
            return;
        m_Listed = true;
        HostData host = hosts[0];
        string found = hosts.Length + " hosts, the first '" + host.gameType + "' '" + host.gameName + "' '" + host.comment + "' port " +
            host.port;
        Debug.Log("LEGACY host list " + found);
        bool exact = hosts.Length == 1 && host.gameType == kGameType && host.gameName == kGameName && host.comment == kComment &&
            host.port == m_ServerPort;
        NetworkGameCheck.That("legacyHostListed", exact, found);
        // The host's addresses are its machine's interfaces, which leave out the loopback: the run
        // stays on 127.0.0.1 and takes only the listed port.
        NetworkConnectionError result = Network.Connect("127.0.0.1", host.port);
        if (!NetworkGameCheck.Equal("legacyConnecting", NetworkConnectionError.NoError, result))
            Finish();
    }

    void RecordPosition()
    {
        Vector3 now = transform.position;
        if (now == m_LastSeen)
            return;
        m_LastSeen = now;
        m_Seen.Add(now);
        Debug.Log("LEGACY seen " + m_Seen.Count + " " + Text(now));
    }

    [RPC]
    void ServerPath(Vector3[] path)
    {
        if (m_Role != "client")
            return;
        m_ServerPath = path;
        // The path's last state may still be on its way when the path arrives.
        m_PathDueBy = Time.realtimeSinceStartup + 3.0f;
    }

    void CheckPath()
    {
        m_PathChecked = true;
        string fault = m_ServerPath.Length == kPathSteps ? null : "the server sent " + m_ServerPath.Length + " positions";
        for (int i = 0; fault == null && i < Math.Max(m_Seen.Count, m_ServerPath.Length); ++i)
        {
            if (i >= m_Seen.Count)
                fault = "position " + (i + 1) + " (" + Text(m_ServerPath[i]) + ") never reached the client";
            else if (i >= m_ServerPath.Length)
                fault = "the client took position " + Text(m_Seen[i]) + " after the server's path ended";
            else if (!Near(m_Seen[i], m_ServerPath[i]))
                fault = "position " + (i + 1) + " is " + Text(m_Seen[i]) + " at the client, " + Text(m_ServerPath[i]) + " at the server";
        }
        NetworkGameCheck.That("legacyTransformFollowed", fault == null, fault);
    }

    [RPC]
    void Count(int i, string text)
    {
        if (m_Role == "client")
            HearCounted("legacyRpcsArrived", i, text, CountText(m_CountsHeard), ref m_CountsHeard, ref m_CountFault);
    }

    [RPC]
    void Buffered(int value, string text)
    {
        if (m_Role == "server" || m_BufferedHeard)
            return;
        m_BufferedHeard = true;
        m_LateStateDueBy = Time.realtimeSinceStartup + 3.0f;
        string name = m_Role == "late" ? "legacyBufferedLate" : "legacyBufferedLive";
        NetworkGameCheck.That(name, value == 42 && text == "kept for late joiners", "heard " + value + " '" + text + "'");
    }

    void OnConnectedToServer()
    {
        if (!enabled)
            return;
        Debug.Log("LEGACY OnConnectedToServer " + m_Role);
        NetworkGameCheck.Equal("legacyConnected", NetworkPeerType.Client, Network.peerType);
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        if (!enabled)
            return;
        NetworkGameCheck.Fail("legacyConnected", m_Role + " failed to connect: " + error);
        Finish();
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        if (!enabled || m_Finished)
            return;
        Debug.Log("LEGACY OnDisconnectedFromServer " + reason);
        NetworkGameCheck.That("legacyDisconnected", m_Disconnecting && reason == NetworkDisconnection.Disconnected,
            m_Disconnecting ? "disconnected with " + reason : "disconnected (" + reason + ") before it was done: " + Progress());
        Finish();
    }

    // The late client.

    void UpdateLateClient()
    {
        if (!m_BufferedHeard || m_Disconnecting)
            return;
        // The view's state reaches a joining client beside the buffer.
        Vector3 end = PathPoint(kPathSteps);
        bool there = Near(transform.position, end);
        if (!m_LateStateChecked && (there || Time.realtimeSinceStartup > m_LateStateDueBy))
        {
            m_LateStateChecked = true;
            NetworkGameCheck.That("legacyLateState", there, "the object stands at " + Text(transform.position) + ", not " + Text(end));
            m_Disconnecting = true;
            Network.Disconnect();
        }
    }
}
