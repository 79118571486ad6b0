// The handle of an operation that finishes later than the call that started it. The engine makes
// these without a constructor and stores its operation's address in the first field; the handle
// holds one reference of the operation, which its finalizer hands back.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
        internal System.IntPtr m_Ptr;

        static void InvokeCompletionEvent() {}

        ~AsyncOperation()
        {
            InternalDestroy();
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleCreateRequest : AsyncOperation {}

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleRequest : AsyncOperation {}

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ResourceRequest : AsyncOperation
    {
        public Object asset { get { return Resources.Load(m_Path, m_Type); } }

        internal string m_Path;
        internal System.Type m_Type;
    }
}
