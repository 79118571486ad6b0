// What becomes of a response's body. The wrapper's first field holds its native handler, which
// keeps the wrapper alive (a strong handle) until Dispose destroys the pair. A subclass of
// DownloadHandlerScript receives the body piece by piece on the main thread through the
// overridable methods below, which the engine calls.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace QueltEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class DownloadHandler : IDisposable
    {
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        internal DownloadHandler() {}

        ~DownloadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data { get { return GetData(); } }

        public string text { get { return GetText(); } }

        protected virtual byte[] GetData() { return null; }

        protected virtual string GetText()
        {
            byte[] bytes = GetData();
            return bytes != null && bytes.Length > 0 ? Encoding.UTF8.GetString(bytes, 0, bytes.Length) : "";
        }

        // Called by the engine on the main thread; false stops the delivery and fails the request.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        // Called by the engine on the main thread before the body's data, when a length is known.
        protected virtual void ReceiveContentLength(int contentLength) {}
        // Called by the engine on the main thread once the whole body has arrived.
        protected virtual void CompleteContent() {}
        // Asked by the engine when scripts read the request's download progress.
        protected virtual float GetProgress() { return 0.0f; }
    }

    /// Keeps the whole body in memory.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer()
        {
            InternalCreateBuffer();
        }

        protected override byte[] GetData() { return InternalGetData(); }

        public static string GetContent(QueltWebRequest www)
        {
            return www.downloadHandler.text;
        }
    }

    /// Hands the body to the subclass's ReceiveData as it arrives; with a preallocated buffer every
    /// piece lands in that array, at most its length at a time.
    [StructLayout(LayoutKind.Sequential)]
    public partial class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript()
        {
            InternalCreateScript();
        }

        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException("Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }
    }

    /// Loads the body as an asset bundle while it arrives; with a name and a version hash the
    /// bundle cache serves a cached version without a transfer.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc)
        {
            InternalCreateAssetBundle(url, crc);
        }

        public DownloadHandlerAssetBundle(string url, string name, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_InternalCreateAssetBundleCached(this, url, name, ref hash, crc);
        }

        protected override byte[] GetData()
        {
            throw new NotSupportedException("Raw data access is not supported for asset bundles");
        }

        protected override string GetText()
        {
            throw new NotSupportedException("String access is not supported for asset bundles");
        }

        public static AssetBundle GetContent(QueltWebRequest www)
        {
            return ((DownloadHandlerAssetBundle)www.downloadHandler).assetBundle;
        }
    }

    /// Writes the body to a file, locked for writing while the request runs.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerFile : DownloadHandler
    {
        public DownloadHandlerFile(string path)
        {
            InternalCreateVFS(path);
        }

        protected override byte[] GetData()
        {
            throw new NotSupportedException("Raw data access is not supported");
        }

        protected override string GetText()
        {
            throw new NotSupportedException("String access is not supported");
        }
    }
}
