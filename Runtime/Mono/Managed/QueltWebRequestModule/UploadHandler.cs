// A request's body. The wrapper's first field holds its native handler, which keeps the wrapper
// alive (a strong handle) until Dispose destroys the pair.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class UploadHandler : IDisposable
    {
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        internal UploadHandler() {}

        ~UploadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data { get { return GetData(); } }

        public string contentType
        {
            get { return GetContentType(); }
            set { SetContentType(value); }
        }

        public float progress { get { return GetProgress(); } }

        internal virtual byte[] GetData() { return null; }
        internal virtual string GetContentType() { return "None"; }
        internal virtual void SetContentType(string newContentType) {}
        internal virtual float GetProgress() { return 0.5f; }
    }

    /// A body held in memory: a copy of the bytes given at creation.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data)
        {
            InternalCreateRaw(data);
        }

        internal override byte[] GetData() { return InternalGetData(); }
        internal override string GetContentType() { return InternalGetContentType(); }
        internal override void SetContentType(string newContentType) { InternalSetContentType(newContentType); }
        internal override float GetProgress() { return InternalGetProgress(); }
    }
}
