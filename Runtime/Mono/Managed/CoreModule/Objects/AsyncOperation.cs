// The handle of an operation that finishes later than the call that started it. The engine makes
// these without a constructor and stores its operation's address in the first field; the handle
// holds one reference of the operation, which its finalizer hands back. When the engine keeps the
// handle in its operation, finishing the operation raises `completed` once.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
        internal System.IntPtr m_Ptr;
        Action<AsyncOperation> m_CompletedHandlers;

        // Called by the engine on the main thread when the operation has finished.
        void InvokeCompletionEvent()
        {
            Action<AsyncOperation> handlers = m_CompletedHandlers;
            m_CompletedHandlers = null;
            if (handlers != null)
                handlers(this);
        }

        /// Raised once when the operation finishes; a handler added after that runs at once.
        public event Action<AsyncOperation> completed
        {
            add
            {
                if (isDone)
                    value(this);
                else
                    m_CompletedHandlers += value;
            }
            remove { m_CompletedHandlers -= value; }
        }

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
