// One end of the transport run: two players drive the transport from this script, over UDP (through
// the test's lossy relay) or over websockets, and send each other the same seeded stream of
// messages on a reliable, an unreliable sequenced and a reliable fragmented channel (the reliable
// ones of the kinds that keep the order).
//
//   -run transport -role connect|listen -way udp|ws -port OWN [-peerPort PEER] -seed S -count N -largest BYTES
//
// Message i goes on channel i % 3; its first four bytes are i (little-endian) and the rest, and its
// size, come from a generator seeded by the sender's side and i alone, so that the receiver can make
// the same bytes itself and compare each delivered message with them. Once an end has sent its
// stream and received the peer's reliable and fragmented messages whole, it sends a summary on a
// fourth (reliable) channel: the SHA-256 of what it sent and of what it received, and which
// sequenced messages reached it. Each end then checks both directions against the peer's summary
// and its own statistics getters against what it sent. An end that has nothing more to check logs
// "CHECK done PASS" and quits.
using System;
using System.Globalization;
using System.Security.Cryptography;
using System.Text;
using QueltEngine;
using QueltEngine.Networking;

public class TransportRun : MonoBehaviour
{
    // Channel ids, in the order the configuration adds them.
    const int kReliable = 0;
    const int kSequenced = 1;
    const int kFragmented = 2;
    const int kControl = 3;
    const int kStreamChannels = 3;
    // The transport's channel kinds. Its plain reliable kinds deliver every message but in the
    // order they arrive; the run's reliable channels are the kinds that also keep the order.
    const int kQosUnreliableSequenced = 2;
    const int kQosReliableSequenced = 5;
    const int kQosReliableFragmentedSequenced = 10;
    // Receive's event kinds.
    const int kDataEvent = 0;
    const int kConnectEvent = 1;
    const int kDisconnectEvent = 2;
    const int kNothingEvent = 3;
    const int kWebSocketHost = 65534;
    const byte kOk = 0;
    const byte kWrongHost = 1;
    const byte kNoResources = 4;
    const byte kTimeout = 6;
    // A message that does not fragment stays within one packet of the default size.
    const int kLargestUnfragmented = 1000;
    const int kSendsPerFrame = 64;
    const int kConnectAttempts = 20;
    // Well inside the test's own bound on the process, so that a stuck run still logs why.
    const float kWallLimitSeconds = 75.0f;
    const float kStatisticsWaitSeconds = 5.0f;

    enum Stage
    {
        Idle,
        Connecting,
        Exchanging,
        Settling,
        AwaitingDone,
        AwaitingDisconnect,
        Finished,
    }

    bool m_Udp;
    bool m_Connecting;
    int m_OwnPort;
    int m_PeerPort;
    ulong m_Seed;
    int m_Count;
    int m_Largest;

    Stage m_Stage = Stage.Idle;
    int m_Host = -1;
    int m_Connection;
    int m_ConnectAttempts;
    float m_ConnectRetryAt;
    float m_SettleUntil;
    readonly byte[] m_Buffer = new byte[65535];
    byte[] m_Message = new byte[65535];

    // What this end sent.
    int m_NextToSend;
    int m_MessagesSent;
    long m_BytesSent;
    readonly SHA256Managed[] m_SentDigests = new SHA256Managed[kStreamChannels];
    string[] m_SentHex = new string[kStreamChannels];
    bool m_SummarySent;
    bool m_DoneSent;

    // What arrived from the peer.
    readonly SHA256Managed[] m_ReceivedDigests = new SHA256Managed[kStreamChannels];
    string[] m_ReceivedHex = new string[kStreamChannels];
    readonly int[] m_NextExpected = new int[kStreamChannels];
    readonly int[] m_ReceivedCounts = new int[kStreamChannels];
    int m_LastSequenced = -1;
    bool[] m_SequencedDelivered;
    string m_PeerSummary;
    bool m_PeerDone;
    bool m_Failed;
    int m_Frames;

    void Start()
    {
        if (!NetworkGameCommandLine.IsRun("transport"))
            return;
        m_Udp = NetworkGameCommandLine.Option("-way", "udp") == "udp";
        m_Connecting = NetworkGameCommandLine.Role == "connect";
        m_OwnPort = NetworkGameCommandLine.IntOption("-port", 0);
        m_PeerPort = NetworkGameCommandLine.IntOption("-peerPort", 0);
        m_Seed = (ulong)NetworkGameCommandLine.IntOption("-seed", 1);
        m_Count = Math.Max(NetworkGameCommandLine.IntOption("-count", 1000), kStreamChannels);
        m_Largest = Math.Min(Math.Max(NetworkGameCommandLine.IntOption("-largest", 65527), 8), 65527);
        m_SequencedDelivered = new bool[m_Count];
        for (int c = 0; c < kStreamChannels; ++c)
        {
            m_SentDigests[c] = new SHA256Managed();
            m_ReceivedDigests[c] = new SHA256Managed();
            m_NextExpected[c] = c;
        }
        OpenHost();
    }

    // A passed check logs its figures on a line of their own, for the test's reader.
    void Check(string name, bool passed, string detail)
    {
        if (passed && detail.Length != 0)
            Debug.Log("TRANSPORT " + name + " " + detail);
        if (!NetworkGameCheck.That(name, passed, detail))
            m_Failed = true;
    }

    void Fail(string name, string detail)
    {
        Check(name, false, detail);
        Finish();
    }

    void OpenHost()
    {
        GlobalConfigInternal global = new GlobalConfigInternal();
        global.InitThreadAwakeTimeout(1);
        NetworkTransport.Init(global);
        global.Dispose();

        ConnectionConfigInternal config = new ConnectionConfigInternal();
        config.AddChannel(kQosReliableSequenced);
        config.AddChannel(kQosUnreliableSequenced);
        config.AddChannel(kQosReliableFragmentedSequenced);
        config.AddChannel(kQosReliableSequenced);
        // A fragmented message goes in at most 128 fragments: pieces of 1000 bytes carry the largest.
        config.InitFragmentSize(1000);
        // The default pacing (150 KB a second) would make the run take minutes on a loopback that
        // carries far more; a short resend keeps the gaps the relay's drops leave short.
        config.InitInitialBandwidth(200000000);
        config.InitResendTimeout(100);
        config.InitAckDelay(1);
        config.InitSendDelay(1);
        config.InitMinUpdateTimeout(1);
        HostTopologyInternal topology = new HostTopologyInternal(config, 4);
        if (m_Udp)
            m_Host = NetworkTransport.AddHost(topology, m_OwnPort, "127.0.0.1");
        else
            m_Host = NetworkTransport.AddWebsocketHost(topology, m_OwnPort, m_Connecting ? null : "127.0.0.1");
        topology.Dispose();
        config.Dispose();
        bool opened = m_Udp ? m_Host >= 0 : m_Host == kWebSocketHost;
        Check("host", opened, "host " + m_Host + " on port " + m_OwnPort);
        if (!opened)
        {
            Finish();
            return;
        }
        m_Stage = Stage.Connecting;
        if (m_Connecting)
            StartConnect();
    }

    void StartConnect()
    {
        ++m_ConnectAttempts;
        byte error;
        m_Connection = NetworkTransport.Connect(m_Host, "127.0.0.1", m_PeerPort, 0, out error);
        if (m_Connection == 0 || error != kOk)
            Fail("connect", "Connect refused with error " + error);
    }

    void Update()
    {
        if (m_Stage == Stage.Idle || m_Stage == Stage.Finished)
            return;
        ++m_Frames;
        if (Time.realtimeSinceStartup > kWallLimitSeconds)
        {
            Fail("time", "still at stage " + m_Stage + " after " + kWallLimitSeconds + " s: sent " + m_NextToSend + ", received " +
                m_ReceivedCounts[kReliable] + "/" + m_ReceivedCounts[kSequenced] + "/" + m_ReceivedCounts[kFragmented] + ", summary " +
                (m_PeerSummary != null));
            return;
        }
        if (m_Stage == Stage.Connecting && m_Connecting && m_Connection == 0 && Time.realtimeSinceStartup >= m_ConnectRetryAt)
            StartConnect();
        if (m_Stage == Stage.Exchanging)
            SendSome();
        ReceiveAll();
        if (m_Stage == Stage.Exchanging)
            SendSummaryWhenDue();
        if (m_Stage == Stage.Exchanging && m_SummarySent && m_PeerSummary != null)
        {
            m_Stage = Stage.Settling;
            m_SettleUntil = Time.realtimeSinceStartup + kStatisticsWaitSeconds;
            CheckAgainstPeer();
        }
        if (m_Stage == Stage.Settling)
            SettleStatistics();
        if (m_Stage == Stage.AwaitingDone && m_PeerDone)
        {
            byte error;
            bool disconnected = NetworkTransport.Disconnect(m_Host, m_Connection, out error);
            Check("disconnect", disconnected && error == kOk, "Disconnect gave error " + error);
            // The disconnect is queued to the socket; the listener's event (or its time-out) ends
            // the run there. Give the reactor a moment to write it before the transport goes.
            m_Stage = Stage.AwaitingDisconnect;
            m_SettleUntil = Time.realtimeSinceStartup + 0.5f;
        }
        if (m_Stage == Stage.AwaitingDisconnect && !m_Connecting && !m_DoneSent)
            m_DoneSent = SendControl("DONE");
        if (m_Stage == Stage.AwaitingDisconnect && m_Connecting && Time.realtimeSinceStartup >= m_SettleUntil)
            Finish();
    }

    // Message i of the stream of the given side: its size and bytes.
    int MakeMessage(bool connectingSide, int index, byte[] into)
    {
        ulong state = m_Seed * 0x9E3779B97F4A7C15UL + (ulong)index * 0xBF58476D1CE4E5B9UL + (connectingSide ? 1UL : 2UL);
        int channel = index % kStreamChannels;
        int largest = channel == kFragmented ? m_Largest : kLargestUnfragmented;
        int size = 4 + (int)(Next(ref state) % (ulong)(largest - 3));
        into[0] = (byte)index;
        into[1] = (byte)(index >> 8);
        into[2] = (byte)(index >> 16);
        into[3] = (byte)(index >> 24);
        int at = 4;
        while (at < size)
        {
            ulong word = Next(ref state);
            for (int b = 0; b < 8 && at < size; ++b, ++at, word >>= 8)
                into[at] = (byte)word;
        }
        return size;
    }

    static ulong Next(ref ulong state)
    {
        state += 0x9E3779B97F4A7C15UL;
        ulong z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9UL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBUL;
        return z ^ (z >> 31);
    }

    void SendSome()
    {
        for (int n = 0; n < kSendsPerFrame && m_NextToSend < m_Count; ++n)
        {
            int size = MakeMessage(m_Connecting, m_NextToSend, m_Message);
            int channel = m_NextToSend % kStreamChannels;
            byte error;
            if (!NetworkTransport.Send(m_Host, m_Connection, channel, m_Message, size, out error))
            {
                // A full send window or queue takes the same message again next frame.
                if (error == kNoResources)
                    return;
                Fail("send", "message " + m_NextToSend + " of " + size + " bytes on channel " + channel + " refused with error " + error);
                return;
            }
            m_SentDigests[channel].TransformBlock(m_Message, 0, size, null, 0);
            ++m_MessagesSent;
            m_BytesSent += size;
            ++m_NextToSend;
        }
        if (m_NextToSend == m_Count && m_SentHex[0] == null)
            for (int c = 0; c < kStreamChannels; ++c)
                m_SentHex[c] = Finish(m_SentDigests[c]);
    }

    static string Finish(SHA256Managed digest)
    {
        digest.TransformFinalBlock(new byte[0], 0, 0);
        return Hex(digest.Hash);
    }

    static string Hex(byte[] bytes)
    {
        StringBuilder text = new StringBuilder(bytes.Length * 2);
        foreach (byte b in bytes)
            text.Append(b.ToString("x2", CultureInfo.InvariantCulture));
        return text.ToString();
    }

    // How many of a stream's N messages go on the channel.
    int StreamCount(int channel)
    {
        return m_Count / kStreamChannels + (channel < m_Count % kStreamChannels ? 1 : 0);
    }

    void ReceiveAll()
    {
        while (m_Stage != Stage.Finished)
        {
            int connection;
            int channel;
            int size;
            byte error;
            int kind = NetworkTransport.ReceiveFromHost(m_Host, out connection, out channel, m_Buffer, m_Buffer.Length, out size, out error);
            if (kind == kNothingEvent)
                return;
            if (kind == kConnectEvent)
                OnConnect(connection, error);
            else if (kind == kDisconnectEvent)
                OnDisconnect(connection, error);
            else if (kind == kDataEvent)
            {
                if (error != kOk || connection != m_Connection)
                {
                    Fail("receive", "data event with error " + error + " on connection " + connection + " (ours " + m_Connection + ")");
                    return;
                }
                OnData(channel, size);
            }
            else
            {
                Fail("receive", "event kind " + kind + " with error " + error);
                return;
            }
        }
    }

    void OnConnect(int connection, byte error)
    {
        if (m_Stage != Stage.Connecting || error != kOk || (m_Connecting && connection != m_Connection))
        {
            Fail("connect", "connect event on " + connection + " with error " + error + " at stage " + m_Stage);
            return;
        }
        m_Connection = connection;
        Check("connect", true, "connection " + connection);
        m_Stage = Stage.Exchanging;
    }

    void OnDisconnect(int connection, byte error)
    {
        if (m_Stage == Stage.Connecting && m_Connecting && m_ConnectAttempts < kConnectAttempts)
        {
            // The listener was not up yet: the attempt ends with a disconnect; try again shortly.
            m_Connection = 0;
            m_ConnectRetryAt = Time.realtimeSinceStartup + 0.25f;
            return;
        }
        if (m_Stage == Stage.AwaitingDisconnect && m_Connecting && connection == m_Connection && error == kOk)
        {
            // The websocket host tells the end that closed as well, once the close has gone out.
            Finish();
            return;
        }
        if (m_Stage == Stage.AwaitingDisconnect && !m_Connecting)
        {
            // Over UDP the one disconnect packet may be the relay's to drop: the time-out then ends
            // the connection instead.
            bool expected = error == kOk || (m_Udp && error == kTimeout);
            Check("disconnect", expected && connection == m_Connection, "disconnect event on " + connection + " with error " + error);
            Finish();
            return;
        }
        Fail("disconnect", "unexpected disconnect event on " + connection + " with error " + error + " at stage " + m_Stage);
    }

    void OnData(int channel, int size)
    {
        if (channel == kControl)
        {
            string text = Encoding.UTF8.GetString(m_Buffer, 0, size);
            if (text.StartsWith("SUMMARY ", StringComparison.Ordinal) && m_PeerSummary == null)
                m_PeerSummary = text;
            else if (text == "DONE" && !m_PeerDone)
                m_PeerDone = true;
            else
                Fail("control", "unexpected control message '" + text + "'");
            return;
        }
        if (channel < 0 || channel >= kStreamChannels)
        {
            Fail("receive", "data on channel " + channel);
            return;
        }
        int index = channel == kSequenced ? ReadIndex(size) : m_NextExpected[channel];
        string fault = null;
        if (index < 0 || index >= m_Count || index % kStreamChannels != channel)
            fault = "message index " + index + " does not belong on channel " + channel;
        else if (channel == kSequenced && index <= m_LastSequenced)
            fault = "sequenced message " + index + " after " + m_LastSequenced;
        else
        {
            int expectedSize = MakeMessage(!m_Connecting, index, m_Message);
            if (expectedSize != size)
                fault = "message " + index + " on channel " + channel + " has " + size + " bytes, sent " + expectedSize + " (it carries index " +
                        ReadIndex(size) + ")";
            else
                for (int b = 0; b < size && fault == null; ++b)
                    if (m_Buffer[b] != m_Message[b])
                        fault = "message " + index + " on channel " + channel + " differs at byte " + b + " (it carries index " + ReadIndex(size) +
                                ")";
        }
        if (fault != null)
        {
            // Everything after a fault would be measured against the wrong place in the stream.
            Fail("stream", fault);
            return;
        }
        m_ReceivedDigests[channel].TransformBlock(m_Buffer, 0, size, null, 0);
        ++m_ReceivedCounts[channel];
        if (channel == kSequenced)
        {
            m_SequencedDelivered[index] = true;
            m_LastSequenced = index;
        }
        else
            m_NextExpected[channel] += kStreamChannels;
    }

    int ReadIndex(int size)
    {
        if (size < 4)
            return -1;
        return m_Buffer[0] | (m_Buffer[1] << 8) | (m_Buffer[2] << 16) | (m_Buffer[3] << 24);
    }

    void SendSummaryWhenDue()
    {
        if (m_SummarySent || m_NextToSend < m_Count)
            return;
        if (m_ReceivedCounts[kReliable] < StreamCount(kReliable) || m_ReceivedCounts[kFragmented] < StreamCount(kFragmented))
            return;
        for (int c = 0; c < kStreamChannels; ++c)
            m_ReceivedHex[c] = Finish(m_ReceivedDigests[c]);
        StringBuilder delivered = new StringBuilder();
        for (int i = kSequenced; i < m_Count; i += kStreamChannels)
            delivered.Append(m_SequencedDelivered[i] ? '1' : '0');
        string summary = "SUMMARY " + m_SentHex[kReliable] + " " + m_SentHex[kFragmented] + " " + m_ReceivedHex[kReliable] + " " +
                         m_ReceivedHex[kFragmented] + " " + m_ReceivedHex[kSequenced] + " " + delivered;
        if (SendControl(summary))
            m_SummarySent = true;
    }

    bool SendControl(string text)
    {
        byte[] bytes = Encoding.UTF8.GetBytes(text);
        byte error;
        if (NetworkTransport.Send(m_Host, m_Connection, kControl, bytes, bytes.Length, out error))
        {
            ++m_MessagesSent;
            m_BytesSent += bytes.Length;
            return true;
        }
        if (error != kNoResources)
            Fail("send", "control message refused with error " + error);
        return false;
    }

    // The digest of this end's own sequenced messages that the peer says it received.
    string SequencedDigestOf(string delivered)
    {
        SHA256Managed digest = new SHA256Managed();
        byte[] message = new byte[65535];
        for (int k = 0; k < delivered.Length; ++k)
            if (delivered[k] == '1')
            {
                int size = MakeMessage(m_Connecting, kSequenced + k * kStreamChannels, message);
                digest.TransformBlock(message, 0, size, null, 0);
            }
        return Finish(digest);
    }

    void CheckAgainstPeer()
    {
        string[] fields = m_PeerSummary.Split(' ');
        if (fields.Length != 7 || fields[6].Length != StreamCount(kSequenced))
        {
            Fail("summary", "the peer's summary has the wrong form: '" + m_PeerSummary + "'");
            return;
        }
        Check("stream", true, "");
        Check("reliable_in_order", m_ReceivedCounts[kReliable] == StreamCount(kReliable),
            m_ReceivedCounts[kReliable] + " of " + StreamCount(kReliable) + " delivered in order");
        Check("fragmented_in_order", m_ReceivedCounts[kFragmented] == StreamCount(kFragmented),
            m_ReceivedCounts[kFragmented] + " of " + StreamCount(kFragmented) + " delivered in order");
        // Both directions of each channel: what this end received against what the peer sent, and
        // what the peer received against what this end sent.
        Check("reliable_sha256", fields[1] == m_ReceivedHex[kReliable] && fields[3] == m_SentHex[kReliable],
            "received " + m_ReceivedHex[kReliable] + " peer sent " + fields[1] + "; sent " + m_SentHex[kReliable] + " peer received " + fields[3]);
        Check("fragmented_sha256", fields[2] == m_ReceivedHex[kFragmented] && fields[4] == m_SentHex[kFragmented],
            "received " + m_ReceivedHex[kFragmented] + " peer sent " + fields[2] + "; sent " + m_SentHex[kFragmented] + " peer received " +
                fields[4]);
        string ownDelivered = SequencedDigestOf(fields[6]);
        Check("sequenced_sha256", fields[5] == ownDelivered, "peer received " + fields[5] + ", the same messages sent " + ownDelivered);
        int delivered = m_ReceivedCounts[kSequenced];
        int lost = StreamCount(kSequenced) - delivered;
        int peerLost = 0;
        foreach (char mark in fields[6])
            if (mark == '0')
                ++peerLost;
        // Websockets carry every message; the relay drops one datagram in twenty, and the sequenced
        // channel never resends.
        bool lossAsExpected = m_Udp ? lost > 0 && peerLost > 0 : lost == 0 && peerLost == 0;
        Check("sequenced_losses", delivered > 0 && lossAsExpected,
            "delivered " + delivered + " lost " + lost + " of " + StreamCount(kSequenced) + "; the peer lost " + peerLost);
    }

    // The host's figures reach the script's counts once the transport's threads have placed every
    // queued message into a packet; a figure above the count is wrong at once.
    void SettleStatistics()
    {
        string detail;
        bool equal = StatisticsEqual(out detail);
        bool over = detail.StartsWith("over", StringComparison.Ordinal);
        if (!equal && !over && Time.realtimeSinceStartup < m_SettleUntil)
            return;
        Check("statistics", equal, detail);
        m_Stage = m_Connecting ? Stage.AwaitingDone : Stage.AwaitingDisconnect;
    }

    bool StatisticsEqual(out string detail)
    {
        byte hostError;
        byte connectionError;
        int hostMessages = NetworkTransport.GetOutgoingMessageCountForHost(m_Host, out hostError);
        int hostBytes = NetworkTransport.GetOutgoingUserBytesCountForHost(m_Host, out hostError);
        int connectionMessages = NetworkTransport.GetOutgoingMessageCountForConnection(m_Host, m_Connection, out connectionError);
        int connectionBytes = NetworkTransport.GetOutgoingUserBytesCountForConnection(m_Host, m_Connection, out connectionError);
        int allMessages = NetworkTransport.GetOutgoingMessageCount();
        int allBytes = NetworkTransport.GetOutgoingUserBytesCount();
        string figures = "host " + hostMessages + " messages " + hostBytes + " bytes (error " + hostError + "), connection " + connectionMessages +
                         " messages " + connectionBytes + " bytes (error " + connectionError + "), transport " + allMessages + " messages " +
                         allBytes + " bytes; the script sent " + m_MessagesSent + " messages " + m_BytesSent + " bytes";
        if (!m_Udp)
        {
            // The websocket host keeps no statistics: its per-host and per-connection getters
            // refuse it as a host.
            detail = figures;
            return hostError == kWrongHost && connectionError == kWrongHost && hostMessages == 0 && connectionMessages == 0;
        }
        int[] figuresOfMessages = {hostMessages, connectionMessages, allMessages};
        long[] figuresOfBytes = {hostBytes, connectionBytes, allBytes};
        bool equal = hostError == kOk && connectionError == kOk;
        bool over = false;
        for (int i = 0; i < 3; ++i)
        {
            equal = equal && figuresOfMessages[i] == m_MessagesSent && figuresOfBytes[i] == m_BytesSent;
            over = over || figuresOfMessages[i] > m_MessagesSent || figuresOfBytes[i] > m_BytesSent;
        }
        detail = (over ? "over: " : "") + figures;
        return equal;
    }

    void Finish()
    {
        if (m_Stage == Stage.Finished)
            return;
        m_Stage = Stage.Finished;
        if (m_Host >= 0)
            NetworkTransport.RemoveHost(m_Host);
        NetworkTransport.Shutdown();
        Debug.Log("TRANSPORT finished after " + m_Frames + " frames and " + Time.realtimeSinceStartup.ToString("F1", CultureInfo.InvariantCulture) +
                  " s");
        if (m_Failed)
            Application.Quit();
        else
            NetworkGameCheck.Done();
    }
}
