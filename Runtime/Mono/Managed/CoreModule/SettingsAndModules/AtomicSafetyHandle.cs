// The handle a native container carries so that use after disposal is caught: the engine's version
// node and the version its holder saw, laid out as the engine's own handle.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AtomicSafetyHandle
    {
        internal IntPtr versionNode;
        internal int version;

        public static AtomicSafetyHandle Create()
        {
            AtomicSafetyHandle handle;
            Create_Injected(out handle);
            return handle;
        }

        public static void Release(AtomicSafetyHandle handle)
        {
            Release_Injected(ref handle);
        }

        public static void EnforceAllBufferJobsHaveCompletedAndRelease(AtomicSafetyHandle handle)
        {
            EnforceAllBufferJobsHaveCompletedAndRelease_Injected(ref handle);
        }

        public static void CheckReadAndThrow(AtomicSafetyHandle handle)
        {
            CheckReadAndThrowNoEarlyOut_Injected(ref handle);
        }

        public static void CheckWriteAndThrow(AtomicSafetyHandle handle)
        {
            CheckWriteAndThrowNoEarlyOut_Injected(ref handle);
        }

        public static void CheckDeallocateAndThrow(AtomicSafetyHandle handle)
        {
            CheckDeallocateAndThrow_Injected(ref handle);
        }
    }
}
