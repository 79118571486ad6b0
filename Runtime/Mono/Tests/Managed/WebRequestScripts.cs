// Script requests for the web request tests, which drive the frames from native code: a script
// download handler that writes down every call it gets, and one request at a time started,
// polled, read and disposed through static calls.
using System;
using System.IO;
using System.Reflection;
using System.Text;
using QueltEngine.Networking;

namespace QueltTests
{
    public class RecordingDownloadHandler : DownloadHandlerScript
    {
        public readonly StringBuilder calls = new StringBuilder();
        public readonly MemoryStream body = new MemoryStream();
        public int largestChunk;
        public int refuseAfter = -1;
        public byte[] preallocated;
        public bool sameArrayEveryTime = true;
        int m_DataCalls;

        public RecordingDownloadHandler() {}
        public RecordingDownloadHandler(byte[] buffer) : base(buffer) { preallocated = buffer; }

        protected override void ReceiveContentLength(int contentLength)
        {
            calls.Append("length " + contentLength + ";");
        }

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            if (m_DataCalls == 0 || calls[calls.Length - 2] != 'a')
                calls.Append("data;");
            ++m_DataCalls;
            body.Write(data, 0, dataLength);
            largestChunk = Math.Max(largestChunk, dataLength);
            if (preallocated != null && !ReferenceEquals(data, preallocated))
                sameArrayEveryTime = false;
            return refuseAfter < 0 || m_DataCalls <= refuseAfter;
        }

        protected override void CompleteContent()
        {
            calls.Append("complete;");
        }
    }

    public static class WebRequestScripts
    {
        static QueltWebRequest s_Request;
        static RecordingDownloadHandler s_Handler;
        static QueltWebRequestAsyncOperation s_Operation;
        static int s_CompletedEvents;

        // A GET into a recording script handler (preallocated array of that length when positive;
        // refusing after that many data calls when not negative).
        public static void StartScriptDownload(string url, int preallocatedLength, int refuseAfter)
        {
            s_Handler = preallocatedLength > 0 ? new RecordingDownloadHandler(new byte[preallocatedLength]) : new RecordingDownloadHandler();
            s_Handler.refuseAfter = refuseAfter;
            s_Request = new QueltWebRequest(url, "GET", s_Handler, null);
            Send();
        }

        // A request made while the web request system is down: the message of its first use.
        public static string UseUninitializedRequest()
        {
            QueltWebRequest request = new QueltWebRequest();
            try
            {
                return request.url;
            }
            catch (NullReferenceException exception)
            {
                return exception.Message;
            }
            finally
            {
                request.Dispose();
            }
        }

        // A GET into a buffer handler.
        public static void StartBufferedGet(string url)
        {
            s_Handler = null;
            s_Request = QueltWebRequest.Get(url);
            Send();
        }

        static void Send()
        {
            s_CompletedEvents = 0;
            s_Operation = s_Request.SendWebRequest();
            s_Operation.completed += operation => ++s_CompletedEvents;
        }

        public static bool IsDone()
        {
            return s_Request.isDone;
        }

        // What the script handler has received so far.
        public static long ReceivedBytes()
        {
            return s_Handler != null ? s_Handler.body.Length : 0;
        }

        // "done|network|http error code: text; completed events" and the handler's calls.
        public static string Outcome()
        {
            string state = s_Request.isNetworkError ? "network" : s_Request.isHttpError ? "http" : s_Request.isDone ? "done" : "running";
            string outcome = state + " " + s_Request.errorCode + ": " + (s_Request.error ?? "null") + "; events " + s_CompletedEvents
                + "; operation " + (s_Operation.isDone && ReferenceEquals(s_Operation.webRequest, s_Request) ? "done" : "not done");
            if (s_Handler != null)
                outcome += "; calls " + s_Handler.calls + " largest " + s_Handler.largestChunk + (s_Handler.sameArrayEveryTime ? " same" : " fresh");
            return outcome;
        }

        public static byte[] Body()
        {
            return s_Handler != null ? s_Handler.body.ToArray() : s_Request.downloadHandler.data;
        }

        // "code; header value (or null); the names of every response header".
        public static string Response(string header)
        {
            System.Collections.Generic.Dictionary<string, string> headers = s_Request.GetResponseHeaders();
            string names = headers == null ? "none" : string.Join(",", new System.Collections.Generic.List<string>(headers.Keys).ToArray());
            return s_Request.responseCode + "; " + (s_Request.GetResponseHeader(header) ?? "null") + "; " + names;
        }

        // Disposes the request with its handlers (a second Dispose does nothing), then does on
        // this thread what the operation handle's finalizer would do later on the collector's:
        // the handle hands back its reference.
        public static void Finish()
        {
            s_Request.Dispose();
            s_Request.Dispose();
            typeof(QueltEngine.AsyncOperation).GetMethod("InternalDestroy", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(s_Operation, null);
            GC.SuppressFinalize(s_Operation);
            s_Request = null;
            s_Handler = null;
            s_Operation = null;
        }
    }
}
