// Keeps the body in memory; the movie texture is made on the first access and kept, and may play
// while the body still arrives.
using System.Runtime.InteropServices;

namespace QueltEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerMovieTexture : DownloadHandler
    {
        public DownloadHandlerMovieTexture()
        {
            InternalCreateDHMovieTexture();
        }

        protected override byte[] GetData() { return InternalGetData(); }

        public static Texture GetContent(QueltWebRequest www)
        {
            return ((DownloadHandlerMovieTexture)www.downloadHandler).movieTexture;
        }
    }
}
