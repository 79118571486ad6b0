// Script components whose RPC methods the legacy networking tests call between network managers.
// Each keeps what reached it in its own log (TakeLog), so that one process can hold several peers.
// The networking values are read through their bytes: their script API is not bound here.
using System;
using System.Collections;
using System.Globalization;
using System.Text;
using QueltEngine;

namespace QueltTests
{
    public class RPCProbeBase : MonoBehaviour
    {
        StringBuilder m_Log = new StringBuilder();

        protected void Add(string entry)
        {
            if (m_Log.Length != 0)
                m_Log.Append('|');
            m_Log.Append(entry);
        }

        public string TakeLog()
        {
            string entries = m_Log.ToString();
            m_Log.Length = 0;
            return entries;
        }

        protected static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        protected static unsafe string Text(NetworkViewID id)
        {
            int* fields = (int*)&id;
            return "view(" + fields[0] + "," + fields[1] + "," + fields[2] + ")";
        }

        protected static unsafe string Text(NetworkPlayer player)
        {
            return "player(" + *(int*)&player + ")";
        }

        protected static unsafe string Text(NetworkMessageInfo info)
        {
            double* time = (double*)&info;
            int* fields = (int*)&info;
            return "info(" + fields[2] + "," + time[0].ToString("R", CultureInfo.InvariantCulture) + "," + fields[4] + ")";
        }

        // An inherited RPC method is found on the derived script.
        [RPC]
        void Inherited(int value) { Add("Inherited " + value); }
    }

    public class RPCProbe : RPCProbeBase
    {
        [RPC]
        void Mixed(int i, float f, string s, Vector3 v, Quaternion q, NetworkViewID id, NetworkPlayer p, NetworkMessageInfo info)
        {
            Add("Mixed " + i + " " + Text(f) + " " + s + " " + Text(v.x) + "," + Text(v.y) + "," + Text(v.z) + " " + Text(q.x) + ","
                + Text(q.y) + "," + Text(q.z) + "," + Text(q.w) + " " + Text(id) + " " + Text(p) + " " + Text(info));
        }

        [RPC]
        void Count(int i) { Add("Count " + i); }

        [RPC]
        void TakesInt(int i, NetworkMessageInfo info) { Add("TakesInt " + i + " " + Text(info)); }

        [RPC]
        void Flags(bool a, bool b, byte[] bytes) { Add("Flags " + a + " " + b + " " + bytes.Length + ":" + string.Join(",", bytes)); }

        [RPC]
        void Arrays(int[] ints, Vector3[] vectors)
        {
            long sum = 0;
            foreach (int value in ints)
                sum += value;
            Add("Arrays " + ints.Length + " " + sum + " " + vectors.Length);
        }

        [RPC]
        void LongText(string s) { Add("LongText " + Encoding.UTF8.GetByteCount(s) + " " + (s.Length > 0 ? s.Substring(s.Length - 1) : "")); }

        [RPC]
        void Wide(long value) { Add("Wide " + value); }

        [RPC]
        void Letter(char value) { Add("Letter " + value); }

        [RPC]
        void Words(string[] words) { Add("Words " + words.Length); }

        [RPC]
        void Throws(int value) { throw new InvalidOperationException("RPC " + value); }

        // Runs as a coroutine: its body starts only when the enumerator is started.
        [RPC]
        IEnumerator Staged(int value)
        {
            Add("Staged " + value + " started");
            yield return null;
            Add("Staged " + value + " resumed");
        }

        void NoAttribute(int value) { Add("NoAttribute " + value); }
    }

    // A second script on the same GameObject with the same declaration: it hears every call too.
    public class RPCSecondProbe : RPCProbeBase
    {
        [RPC]
        void TakesInt(int i, NetworkMessageInfo info) { Add("Second " + i); }

        [RPC]
        void Count(int i) { Add("Count " + i); }
    }

    // Writes and reads its own state through the stream it is handed, and keeps the stream to show
    // that it is let go after the call.
    public class StateProbe : RPCProbeBase
    {
        int m_Count;
        float m_Speed;
        Vector3 m_Place;
        BitStream m_Kept;

        public void Set(int count)
        {
            m_Count = count;
            m_Speed = count * 0.5f;
            m_Place = new Vector3(count, -count, 0.25f);
        }

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            m_Kept = stream;
            bool writing = stream.isWriting;
            stream.Serialize(ref m_Count);
            stream.Serialize(ref m_Speed);
            stream.Serialize(ref m_Place);
            Add((writing ? "Wrote " : "Read ") + m_Count + " " + Text(m_Speed) + " " + Text(m_Place.x) + "," + Text(m_Place.y) + ","
                + Text(m_Place.z) + " " + Text(info));
        }

        public string KeptStream()
        {
            if (m_Kept == null)
                return "none";
            try
            {
                return "held " + m_Kept.isReading;
            }
            catch (NullReferenceException e)
            {
                return "let go " + e.Message;
            }
        }
    }

    // Reads the networking values' script API, with or without a network manager.
    public class NetworkValuesProbe : RPCProbeBase
    {
        public string Describe()
        {
            NetworkViewID none = NetworkViewID.unassigned;
            NetworkPlayer first = new NetworkPlayer();
            string misuse;
            try
            {
                misuse = "no exception " + new BitStream().isWriting;
            }
            catch (NullReferenceException e)
            {
                misuse = e.Message;
            }
            return none + "|" + (none == NetworkViewID.unassigned) + "|" + none.isMine + "|" + none.owner + "|" + first + "|"
                + first.ipAddress + "|" + first.port + "|" + first.guid + "|" + misuse;
        }
    }

    // Drives the networking as a game script does, through the Network and NetworkView script API.
    public class NetworkScriptProbe : RPCProbeBase
    {
        public string CallServer(NetworkView view)
        {
            view.RPC("Count", RPCMode.Server, 9);
            return view.viewID + "|" + Network.isClient + "|" + Network.isServer + "|" + Network.peerType + "|" + Network.connections.Length
                + "|" + Network.player + "|" + (NetworkView.Find(view.viewID) == view) + "|" + view.stateSynchronization;
        }
    }

    // Pings as a game script does, through the Ping script API.
    public class PingProbe : RPCProbeBase
    {
        Ping m_Ping;

        public void StartPing(string address) { m_Ping = new Ping(address); }
        public bool Done() { return m_Ping.isDone; }
        public string Result() { return m_Ping.ip + " " + (m_Ping.time >= 0 ? "timed" : "untimed"); }

        public string AfterDestroy()
        {
            m_Ping.DestroyPing();
            m_Ping.DestroyPing();
            try
            {
                return "no exception " + m_Ping.time;
            }
            catch (NullReferenceException e)
            {
                return e.Message + " " + m_Ping.isDone;
            }
        }
    }

    // Hears that it was made by a network instantiation.
    public class InstantiateProbe : RPCProbeBase
    {
        void OnNetworkInstantiate(NetworkMessageInfo info) { Add("Instantiated " + Text(info)); }
    }

    // Declares Count with another parameter type: calls of Count are refused on a GameObject that has it.
    public class RPCFloatProbe : RPCProbeBase
    {
        [RPC]
        void Count(float f) { Add("Float " + Text(f)); }
    }
}
