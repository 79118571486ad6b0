// Keeps the body in memory and decodes it into a texture once it has arrived (a PNG or a JPEG;
// any other body gives no texture).
using System.Runtime.InteropServices;

namespace QueltEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture()
        {
            InternalCreateTexture(true);
        }

        public DownloadHandlerTexture(bool readable)
        {
            InternalCreateTexture(readable);
        }

        public Texture2D texture { get { return InternalGetTextureNative(); } }

        protected override byte[] GetData() { return InternalGetData(); }

        public static Texture2D GetContent(QueltWebRequest www)
        {
            return ((DownloadHandlerTexture)www.downloadHandler).texture;
        }
    }
}
