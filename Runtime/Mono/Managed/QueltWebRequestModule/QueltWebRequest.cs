// One HTTP (or local file) request as scripts make it. The wrapper's first field holds the native
// request; Dispose (or the finalizer) aborts and releases it, and Dispose also destroys the
// handlers the request holds unless told otherwise.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class QueltWebRequest : IDisposable
    {
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        public bool disposeDownloadHandlerOnDispose { get; set; }
        public bool disposeUploadHandlerOnDispose { get; set; }

        public QueltWebRequest()
        {
            InternalCreate();
            disposeDownloadHandlerOnDispose = true;
            disposeUploadHandlerOnDispose = true;
        }

        public QueltWebRequest(string url) : this()
        {
            this.url = url;
        }

        public QueltWebRequest(string url, string method) : this(url)
        {
            this.method = method;
        }

        public QueltWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler)
            : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~QueltWebRequest()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            DownloadHandler download = null;
            UploadHandler upload = null;
            if (m_Ptr != IntPtr.Zero)
            {
                if (disposeDownloadHandlerOnDispose)
                    download = GetDownloadHandlerIfLive();
                if (disposeUploadHandlerOnDispose)
                    upload = GetUploadHandlerIfLive();
            }
            InternalDestroy();
            if (download != null)
                download.Dispose();
            if (upload != null)
                upload.Dispose();
            GC.SuppressFinalize(this);
        }

        DownloadHandler GetDownloadHandlerIfLive()
        {
            try { return GetDownloadHandler(); }
            catch (NullReferenceException) { return null; }
        }

        UploadHandler GetUploadHandlerIfLive()
        {
            try { return GetUploadHandler(); }
            catch (NullReferenceException) { return null; }
        }

        public static QueltWebRequest Get(string uri)
        {
            return new QueltWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public static QueltWebRequest Head(string uri)
        {
            return new QueltWebRequest(uri, kHttpVerbHEAD);
        }

        public static QueltWebRequest Put(string uri, byte[] bodyData)
        {
            return new QueltWebRequest(uri, kHttpVerbPUT, new DownloadHandlerBuffer(), new UploadHandlerRaw(bodyData));
        }

        public static QueltWebRequest Post(string uri, byte[] bodyData, string contentType)
        {
            UploadHandlerRaw upload = new UploadHandlerRaw(bodyData);
            if (contentType != null)
                upload.contentType = contentType;
            return new QueltWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(), upload);
        }

        public QueltWebRequestAsyncOperation SendWebRequest()
        {
            QueltWebRequestAsyncOperation operation = InternalBegin();
            if (operation != null)
                operation.webRequest = this;
            return operation;
        }

        public void Abort()
        {
            InternalAbort();
        }

        public string method
        {
            get
            {
                switch (InternalGetMethod())
                {
                    case 0: return kHttpVerbGET;
                    case 1: return kHttpVerbPOST;
                    case 2: return kHttpVerbPUT;
                    case 3: return kHttpVerbHEAD;
                    default: return InternalGetCustomMethod();
                }
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a QueltWebRequest's method to an empty or null string");
                switch (value.ToUpperInvariant())
                {
                    case kHttpVerbGET: InternalSetMethod(0); break;
                    case kHttpVerbPOST: InternalSetMethod(1); break;
                    case kHttpVerbPUT: InternalSetMethod(2); break;
                    case kHttpVerbHEAD: InternalSetMethod(3); break;
                    default: InternalSetCustomMethod(value.ToUpperInvariant()); break;
                }
            }
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        public int errorCode { get { return InternalGetError(); } }

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            if (value == null)
                throw new ArgumentException("Cannot set a Request header with a null");
            InternalSetRequestHeader(name, value);
        }

        public System.Collections.Generic.Dictionary<string, string> GetResponseHeaders()
        {
            string[] keys = InternalGetResponseHeaderKeys();
            if (keys == null)
                return null;
            System.Collections.Generic.Dictionary<string, string> headers =
                new System.Collections.Generic.Dictionary<string, string>(keys.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string key in keys)
                headers[key] = GetResponseHeader(key);
            return headers;
        }
    }
}
