// The legacy download object, kept thin over QueltWebRequest: the request starts at construction,
// and everything read here is the request's. A status of 400 or more is reported in error as the
// code and its reason phrase, the way the legacy downloads worded it.
using System;
using System.Collections.Generic;
using System.Text;
using QueltEngine.Networking;

namespace QueltEngine
{
    public sealed class WWW : IDisposable
    {
        private QueltWebRequest m_Request;

        public WWW(string url)
        {
            m_Request = QueltWebRequest.Get(url);
            m_Request.SendWebRequest();
        }

        public WWW(string url, byte[] postData) : this(url, postData, null) {}

        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            // Without a body the legacy download was a GET; a body is form data unless the headers
            // say otherwise.
            string method = postData != null ? QueltWebRequest.kHttpVerbPOST : QueltWebRequest.kHttpVerbGET;
            UploadHandler upload = null;
            if (postData != null)
            {
                UploadHandlerRaw raw = new UploadHandlerRaw(postData);
                raw.contentType = "application/x-www-form-urlencoded";
                upload = raw;
            }
            m_Request = new QueltWebRequest(url, method, new DownloadHandlerBuffer(), upload);
            if (headers != null)
            {
                foreach (KeyValuePair<string, string> header in headers)
                    m_Request.SetRequestHeader(header.Key, header.Value);
            }
            m_Request.SendWebRequest();
        }

        public bool isDone { get { return m_Request.isDone; } }

        public float progress
        {
            get
            {
                float value = m_Request.downloadProgress;
                return value < 0.0f ? 0.0f : value;
            }
        }

        public float uploadProgress
        {
            get
            {
                float value = m_Request.uploadProgress;
                return value < 0.0f ? 0.0f : value;
            }
        }

        public string url { get { return m_Request.url; } }

        public byte[] bytes
        {
            get
            {
                if (!m_Request.isDone)
                    return new byte[0];
                byte[] data = m_Request.downloadHandler != null ? m_Request.downloadHandler.data : null;
                return data != null ? data : new byte[0];
            }
        }

        public string text
        {
            get
            {
                byte[] data = bytes;
                return data.Length > 0 ? Encoding.UTF8.GetString(data, 0, data.Length) : "";
            }
        }

        public string error
        {
            get
            {
                if (!m_Request.isDone)
                    return null;
                if (m_Request.isNetworkError)
                    return m_Request.error;
                long status = m_Request.responseCode;
                if (status < 400)
                    return null;
                return status.ToString() + " " + WWWStatusPhrases.ReasonPhrase(status);
            }
        }

        public Dictionary<string, string> responseHeaders
        {
            get
            {
                if (!m_Request.isDone)
                    return new Dictionary<string, string>();
                Dictionary<string, string> headers = m_Request.GetResponseHeaders();
                return headers != null ? headers : new Dictionary<string, string>();
            }
        }

        public AudioClip GetAudioClip() { return GetAudioClip(true, false); }

        public AudioClip GetAudioClip(bool threeD) { return GetAudioClip(threeD, false); }

        // The type is told from the URL; every call makes a new clip.
        public AudioClip GetAudioClip(bool threeD, bool stream)
        {
            return WebRequestWWW.InternalCreateAudioClipUsingDH(m_Request.downloadHandler, m_Request.url, stream, false, 0);
        }

        // Every call makes a new movie texture over the body.
        public Texture GetMovieTexture()
        {
            return WebRequestWWW.InternalCreateMovieTextureUsingDH(m_Request.downloadHandler);
        }

        public void Dispose()
        {
            if (m_Request != null)
            {
                m_Request.Dispose();
                m_Request = null;
            }
        }
    }
}
