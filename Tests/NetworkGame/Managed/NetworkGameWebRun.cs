// The web run's player: downloads from the local HTTP server on 127.0.0.1 ("-port") through
// QueltWebRequest and through WWW, one case after another, each logging its checks. A case is an
// iterator the Update steps once a frame, so that every request runs while the player's frames go
// on as a game's would. The server's generated bodies are computed here too (PatternByte), so
// that every body is compared byte for byte.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Text;
using QueltEngine;
using QueltEngine.Networking;

public class NetworkGameWebRun : MonoBehaviour
{
    const int kMiB = 1024 * 1024;
    // What the server's redirect chains end on, and the body the 307 chain re-sends.
    const int kChainBody = 4096;
    const int kPostBody = 64 * 1024;
    const int kUploadBody = 100000;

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
        m_Cases = new List<IEnumerator>();
        foreach (bool legacy in new bool[] { false, true })
        {
            m_Cases.Add(PatternBody(legacy, "bytes0", 0, false));
            m_Cases.Add(PatternBody(legacy, "bytes1", 1, false));
            m_Cases.Add(PatternBody(legacy, "bytes1MiB", kMiB, false));
            m_Cases.Add(PatternBody(legacy, "bytes8MiBChunked", 8 * kMiB, true));
            m_Cases.Add(HeaderEcho(legacy));
            m_Cases.Add(RepeatedHeader(legacy));
            m_Cases.Add(Redirect301Chain(legacy));
            m_Cases.Add(Redirect307PostChain(legacy));
            m_Cases.Add(RedirectToMissing(legacy));
            m_Cases.Add(StatusCase(legacy, 404, "Not Found"));
            m_Cases.Add(StatusCase(legacy, 500, "Internal Server Error"));
            m_Cases.Add(EchoedUpload(legacy, QueltWebRequest.kHttpVerbPOST));
        }
        m_Cases.Add(EchoedUpload(false, QueltWebRequest.kHttpVerbPUT));
        m_Cases.Add(Timeout());
        m_Cases.Add(ScriptHandler("scriptHandler8MiB", null));
        m_Cases.Add(ScriptHandler("scriptHandlerPreallocated", new byte[16 * 1024]));
        m_Cases.Add(FileHandler());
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
    public static byte PatternByte(long i)
    {
        return (byte)((i * 7 + i / 251) & 0xFF);
    }

    static byte[] PatternBytes(int length)
    {
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; ++i)
            bytes[i] = PatternByte(i);
        return bytes;
    }

    // Bytes of no pattern the server knows, the same on every run.
    static byte[] SeededBytes(int length, int seed)
    {
        byte[] bytes = new byte[length];
        new System.Random(seed).NextBytes(bytes);
        return bytes;
    }

    // Where `body` first differs from the generator's bytes of `length` ("" when it does not).
    static string PatternMismatch(byte[] body, long length)
    {
        if (body == null)
            return "no body";
        for (long i = 0; i < Math.Min(length, body.LongLength); ++i)
            if (body[i] != PatternByte(i))
                return "byte " + i + " is " + body[i] + " expected " + PatternByte(i);
        if (body.LongLength != length)
            return "length " + body.LongLength + " expected " + length;
        return "";
    }

    static string Mismatch(byte[] expected, byte[] actual)
    {
        if (actual == null)
            return "no bytes";
        for (int i = 0; i < Math.Min(expected.Length, actual.Length); ++i)
            if (expected[i] != actual[i])
                return "byte " + i + " is " + actual[i] + " expected " + expected[i];
        return actual.Length == expected.Length ? "" : "length " + actual.Length + " expected " + expected.Length;
    }

    static string Join(params string[] problems)
    {
        StringBuilder text = new StringBuilder();
        foreach (string problem in problems)
            if (!string.IsNullOrEmpty(problem))
                text.Append(text.Length > 0 ? "; " : "").Append(problem);
        return text.ToString();
    }

    static string Expect<T>(string what, T expected, T actual)
    {
        return object.Equals(expected, actual) ? "" : what + " '" + actual + "' expected '" + expected + "'";
    }

    static string Name(bool legacy, string name)
    {
        return (legacy ? "www." : "request.") + name;
    }

    static byte[] Latin1(string text)
    {
        return Encoding.GetEncoding("iso-8859-1").GetBytes(text);
    }

    // The echo route's answer: its request line, its header lines and, after an empty line, the
    // body as received.
    struct Echo
    {
        public string head;
        public byte[] body;
    }

    static Echo ReadEcho(byte[] answer)
    {
        Echo echo = new Echo { head = "", body = new byte[0] };
        if (answer == null)
            return echo;
        for (int i = 0; i + 1 < answer.Length; ++i)
            if (answer[i] == '\n' && answer[i + 1] == '\n')
            {
                echo.head = Encoding.GetEncoding("iso-8859-1").GetString(answer, 0, i + 1);
                echo.body = new byte[answer.Length - i - 2];
                Array.Copy(answer, i + 2, echo.body, 0, echo.body.Length);
                break;
            }
        return echo;
    }

    // One request through QueltWebRequest (with a buffer for its body unless `download` is given)
    // or through WWW; the case waits for it with `while (!exchange.Done) yield return null`.
    class Exchange : IDisposable
    {
        public QueltWebRequest request;
        public WWW www;
        public bool Done { get { return request != null ? request.isDone : www.isDone; } }
        public byte[] Body { get { return request != null ? request.downloadHandler.data : www.bytes; } }
        public string Text { get { return request != null ? request.downloadHandler.text : www.text; } }

        public string Header(string name)
        {
            if (request != null)
                return request.GetResponseHeader(name);
            string value;
            return www.responseHeaders.TryGetValue(name, out value) ? value : null;
        }

        // What went wrong at the transport ("" when nothing did): the request's error for a
        // network failure, the download's error of any kind.
        public string Failure()
        {
            if (request != null)
                return request.isNetworkError || request.isHttpError ? "error " + request.error + " code " + request.responseCode : "";
            return www.error != null ? "error " + www.error : "";
        }

        public void Dispose()
        {
            if (request != null)
                request.Dispose();
            if (www != null)
                www.Dispose();
        }
    }

    Exchange Get(bool legacy, string path, Dictionary<string, string> headers)
    {
        Exchange exchange = new Exchange();
        if (legacy)
        {
            exchange.www = headers != null ? new WWW(m_Server + path, null, headers) : new WWW(m_Server + path);
            return exchange;
        }
        exchange.request = QueltWebRequest.Get(m_Server + path);
        if (headers != null)
            foreach (KeyValuePair<string, string> header in headers)
                exchange.request.SetRequestHeader(header.Key, header.Value);
        exchange.request.SendWebRequest();
        return exchange;
    }

    Exchange Send(bool legacy, string method, string path, byte[] body)
    {
        Exchange exchange = new Exchange();
        if (legacy)
            exchange.www = new WWW(m_Server + path, body);
        else
        {
            exchange.request = new QueltWebRequest(m_Server + path, method, new DownloadHandlerBuffer(), new UploadHandlerRaw(body));
            exchange.request.SendWebRequest();
        }
        return exchange;
    }

    IEnumerator PatternBody(bool legacy, string name, int length, bool chunked)
    {
        using (Exchange exchange = Get(legacy, "/bytes?length=" + length + (chunked ? "&chunked=1" : ""), null))
        {
            while (!exchange.Done)
                yield return null;
            // The response headers are the scripts' once the handler received the final body: an
            // empty body never reaches it, so its framing is not asked.
            string framing = "";
            if (chunked)
                framing = Expect("Transfer-Encoding", "chunked", exchange.Header("Transfer-Encoding"));
            else if (length > 0)
                framing = Expect("Content-Length", length.ToString(CultureInfo.InvariantCulture), exchange.Header("Content-Length"));
            string problems = Join(exchange.Failure(), framing, PatternMismatch(exchange.Body, length));
            NetworkGameCheck.That(Name(legacy, name), problems == "", problems);
        }
    }

    IEnumerator HeaderEcho(bool legacy)
    {
        Dictionary<string, string> headers = new Dictionary<string, string> { { "X-Network-Game", "echo-me 210" } };
        using (Exchange exchange = Get(legacy, "/echo", headers))
        {
            while (!exchange.Done)
                yield return null;
            string head = ReadEcho(exchange.Body).head;
            string problems = Join(exchange.Failure(), Expect("request line", true, head.StartsWith("GET /echo HTTP/1.1\n", StringComparison.Ordinal)),
                Expect("echoed header", true, head.Contains("\nX-Network-Game: echo-me 210\n")));
            NetworkGameCheck.That(Name(legacy, "headerEcho"), problems == "", problems + " echo: " + head);
        }
    }

    IEnumerator RepeatedHeader(bool legacy)
    {
        using (Exchange exchange = Get(legacy, "/headers?name=X-Repeated&count=3", null))
        {
            while (!exchange.Done)
                yield return null;
            // A name that comes three times is one value, the three joined by commas, whatever the
            // letter case it is asked in.
            string problems = Join(exchange.Failure(), Expect("X-Repeated", "v0,v1,v2", exchange.Header("X-Repeated")),
                Expect("x-repeated", "v0,v1,v2", exchange.Header("x-repeated")));
            NetworkGameCheck.That(Name(legacy, "repeatedHeader"), problems == "", problems);
        }
    }

    static string Chain(int code, string to)
    {
        return "/chain?code=" + code + "&hops=3&to=" + Uri.EscapeDataString(to);
    }

    IEnumerator Redirect301Chain(bool legacy)
    {
        using (Exchange exchange = Get(legacy, Chain(301, "/bytes?length=" + kChainBody), null))
        {
            while (!exchange.Done)
                yield return null;
            string code = legacy ? "" : Expect("code", 200L, exchange.request.responseCode);
            string problems = Join(exchange.Failure(), code, PatternMismatch(exchange.Body, kChainBody));
            NetworkGameCheck.That(Name(legacy, "redirect301Chain"), problems == "", problems);
        }
    }

    IEnumerator Redirect307PostChain(bool legacy)
    {
        using (Exchange exchange = Send(legacy, QueltWebRequest.kHttpVerbPOST, Chain(307, "/verify?length=" + kPostBody), PatternBytes(kPostBody)))
        {
            while (!exchange.Done)
                yield return null;
            // The last hop's server compares the body with the generator's; every hop before it is
            // checked in the server's log by the test.
            string code = legacy ? "" : Expect("code", 200L, exchange.request.responseCode);
            string problems = Join(exchange.Failure(), code, Expect("answer", "verified POST " + kPostBody, exchange.Text));
            NetworkGameCheck.That(Name(legacy, "redirect307PostChain"), problems == "", problems);
        }
    }

    // A chain that ends on a missing page is the missing page's failure, not the first hop's
    // success.
    IEnumerator RedirectToMissing(bool legacy)
    {
        using (Exchange exchange = Get(legacy, Chain(302, "/status?code=404"), null))
        {
            while (!exchange.Done)
                yield return null;
            string state = legacy ? Expect("error", "404 Not Found", exchange.www.error)
                                  : Join(Expect("code", 404L, exchange.request.responseCode), Expect("isHttpError", true, exchange.request.isHttpError));
            string problems = Join(state, Expect("text", "status 404", exchange.Text));
            NetworkGameCheck.That(Name(legacy, "redirectToMissing"), problems == "", problems);
        }
    }

    IEnumerator StatusCase(bool legacy, int status, string phrase)
    {
        using (Exchange exchange = Get(legacy, "/status?code=" + status, null))
        {
            while (!exchange.Done)
                yield return null;
            string problems;
            if (legacy)
                problems = Join(Expect("error", status + " " + phrase, exchange.www.error), Expect("text", "status " + status, exchange.Text));
            else
                problems = Join(Expect("isHttpError", true, exchange.request.isHttpError), Expect("isNetworkError", false, exchange.request.isNetworkError),
                    Expect("code", (long)status, exchange.request.responseCode), Expect("text", "status " + status, exchange.Text));
            NetworkGameCheck.That(Name(legacy, "status" + status), problems == "", problems);
        }
    }

    IEnumerator EchoedUpload(bool legacy, string method)
    {
        byte[] body = SeededBytes(kUploadBody, method == QueltWebRequest.kHttpVerbPUT ? 7 : 5);
        using (Exchange exchange = Send(legacy, method, "/echo", body))
        {
            while (!exchange.Done)
                yield return null;
            Echo echo = ReadEcho(exchange.Body);
            string problems = Join(exchange.Failure(),
                Expect("request line", true, echo.head.StartsWith(method + " /echo HTTP/1.1\n", StringComparison.Ordinal)), Mismatch(body, echo.body));
            NetworkGameCheck.That(Name(legacy, "upload" + (method == QueltWebRequest.kHttpVerbPUT ? "Put" : "Post")), problems == "",
                problems + " echo: " + echo.head);
        }
    }

    // Against an answer delayed by 5 s, a request that may take one second ends as timed out well
    // before the answer would come.
    IEnumerator Timeout()
    {
        using (QueltWebRequest request = QueltWebRequest.Get(m_Server + "/delay?ms=5000"))
        {
            request.timeout = 1;
            Stopwatch clock = Stopwatch.StartNew();
            request.SendWebRequest();
            while (!request.isDone)
                yield return null;
            double seconds = clock.Elapsed.TotalSeconds;
            string problems = Join(Expect("isNetworkError", true, request.isNetworkError), Expect("error", "Request timeout", request.error),
                seconds >= 1.0 && seconds < 3.0 ? "" : "ended after " + seconds.ToString("R", CultureInfo.InvariantCulture) + " s");
            NetworkGameCheck.That("request.timeout", problems == "", problems);
        }
    }

    // Checks every piece against the generator as it comes, in order, on the main thread.
    class PatternReceiver : DownloadHandlerScript
    {
        public long received;
        public int pieces;
        public int announced = -1;
        public bool completed;
        public bool dataAfterCompletion;
        public string problem = "";
        readonly byte[] m_Preallocated;

        public PatternReceiver() {}
        public PatternReceiver(byte[] buffer) : base(buffer) { m_Preallocated = buffer; }

        protected override void ReceiveContentLength(int contentLength)
        {
            announced = contentLength;
        }

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            if (completed)
                dataAfterCompletion = true;
            if (m_Preallocated != null && !object.ReferenceEquals(data, m_Preallocated) && problem == "")
                problem = "a piece not in the preallocated buffer";
            for (int i = 0; i < dataLength && problem == ""; ++i)
                if (data[i] != PatternByte(received + i))
                    problem = "byte " + (received + i) + " is " + data[i] + " expected " + PatternByte(received + i);
            received += dataLength;
            ++pieces;
            return true;
        }

        protected override void CompleteContent()
        {
            completed = true;
        }
    }

    IEnumerator ScriptHandler(string name, byte[] preallocated)
    {
        PatternReceiver receiver = preallocated != null ? new PatternReceiver(preallocated) : new PatternReceiver();
        using (QueltWebRequest request = new QueltWebRequest(m_Server + "/bytes?length=" + 8 * kMiB + "&chunked=1", QueltWebRequest.kHttpVerbGET,
                   receiver, null))
        {
            request.SendWebRequest();
            while (!request.isDone)
                yield return null;
            string failure = request.isNetworkError || request.isHttpError ? "error " + request.error : "";
            string problems = Join(failure, receiver.problem, Expect("received", (long)8 * kMiB, receiver.received), Expect("completed", true, receiver.completed),
                Expect("data after completion", false, receiver.dataAfterCompletion), Expect("several pieces", true, receiver.pieces > 1));
            NetworkGameCheck.That("request." + name, problems == "", problems);
        }
    }

    IEnumerator FileHandler()
    {
        string path = Path.Combine(Environment.GetEnvironmentVariable("HOME") ?? ".", "downloaded.bin");
        using (QueltWebRequest request = new QueltWebRequest(m_Server + "/bytes?length=" + kMiB, QueltWebRequest.kHttpVerbGET,
                   new DownloadHandlerFile(path), null))
        {
            request.SendWebRequest();
            while (!request.isDone)
                yield return null;
            string failure = request.isNetworkError || request.isHttpError ? "error " + request.error : "";
            request.downloadHandler.Dispose();
            byte[] written = File.Exists(path) ? File.ReadAllBytes(path) : null;
            string problems = Join(failure, written == null ? "no file " + path : PatternMismatch(written, kMiB));
            NetworkGameCheck.That("request.fileHandler", problems == "", problems);
        }
    }
}
