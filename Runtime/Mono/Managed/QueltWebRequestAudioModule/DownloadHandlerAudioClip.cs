// Keeps the body in memory; the clip is made on the first access to audioClip and kept, and may
// be made while the body still arrives.
using System.Runtime.InteropServices;

namespace QueltEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerAudioClip : DownloadHandler
    {
        // audioType 0 lets the engine tell the type from the URL.
        public DownloadHandlerAudioClip(string url, int audioType)
        {
            InternalCreateAudioClip(url, audioType);
        }

        protected override byte[] GetData() { return InternalGetData(); }

        public static AudioClip GetContent(QueltWebRequest www)
        {
            return ((DownloadHandlerAudioClip)www.downloadHandler).audioClip;
        }
    }
}
