// A texture download as a script makes it: a request with a texture handler, the texture read
// before and after the body is done.
using System;
using System.Reflection;
using QueltEngine;
using QueltEngine.Networking;

namespace QueltTests
{
    public static class TextureDownloadScripts
    {
        static QueltWebRequest s_Request;
        static QueltWebRequestAsyncOperation s_Operation;

        public static void Start(string url, bool readable)
        {
            s_Request = new QueltWebRequest(url, QueltWebRequest.kHttpVerbGET, new DownloadHandlerTexture(readable), null);
            s_Operation = s_Request.SendWebRequest();
        }

        public static bool IsDone() { return s_Request.isDone; }

        // The texture, or the text of what reading it raised.
        public static object TextureOrRefusal()
        {
            try
            {
                return DownloadHandlerTexture.GetContent(s_Request);
            }
            catch (Exception refusal)
            {
                return refusal.GetType().Name + ": " + refusal.Message;
            }
        }

        public static void Finish()
        {
            s_Request.Dispose();
            // The operation handle's reference goes now rather than at the collector's pace.
            typeof(QueltEngine.AsyncOperation).GetMethod("InternalDestroy", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(s_Operation, null);
            GC.SuppressFinalize(s_Operation);
            s_Request = null;
            s_Operation = null;
        }
    }
}
