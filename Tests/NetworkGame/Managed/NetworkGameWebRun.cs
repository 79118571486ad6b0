// The web run's player: downloads from the local HTTP server on 127.0.0.1 ("-port") through
// QueltWebRequest and through WWW, one case after another, each logging its checks. A case is an
// iterator the Update steps once a frame, so that every request runs while the player's frames go
// on as a game's would.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using QueltEngine;
using QueltEngine.Networking;

public class NetworkGameWebRun : MonoBehaviour
{
    string m_Server;
    List<IEnumerator> m_Cases;
    int m_Case;

    void Start()
    {
        if (!NetworkGameCommandLine.IsRun("web"))
        {
            enabled = false;
            return;
        }
        m_Server = "http://127.0.0.1:" + NetworkGameCommandLine.IntOption("-port", 0).ToString(CultureInfo.InvariantCulture);
        m_Cases = new List<IEnumerator> { BodyOfLength("bytes0", 0) };
    }

    void Update()
    {
        while (m_Case < m_Cases.Count && !m_Cases[m_Case].MoveNext())
            ++m_Case;
        if (m_Case == m_Cases.Count)
        {
            enabled = false;
            NetworkGameCheck.Done();
        }
    }

    // Byte i of the server's generated bodies.
    static byte PatternByte(long i)
    {
        return (byte)((i * 7 + i / 251) & 0xFF);
    }

    // Where the body first differs from the generator's bytes of the expected length ("" when it
    // does not).
    static string PatternMismatch(byte[] body, long length)
    {
        if (body == null)
            return "no body";
        if (body.LongLength != length)
            return "length " + body.LongLength + " expected " + length;
        for (long i = 0; i < length; ++i)
            if (body[i] != PatternByte(i))
                return "byte " + i + " is " + body[i] + " expected " + PatternByte(i);
        return "";
    }

    IEnumerator BodyOfLength(string name, long length)
    {
        using (QueltWebRequest request = QueltWebRequest.Get(m_Server + "/bytes?length=" + length))
        {
            request.SendWebRequest();
            while (!request.isDone)
                yield return null;
            string mismatch = request.error != null ? "error " + request.error : PatternMismatch(request.downloadHandler.data, length);
            NetworkGameCheck.That(name, mismatch == "" && request.responseCode == 200, mismatch + " code " + request.responseCode);
        }
    }
}
