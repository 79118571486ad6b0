// What the engine calls to read a script's stream as a file, from whichever thread loads it: each
// call writes its answer through the address the engine passes, which it set to -1 beforehand, so
// a call that throws leaves -1 behind.
using System;
using System.IO;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public class ManagedStreamHelpers
    {
        static void ValidateAddress(IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
        }

        static void ManagedStreamRead(byte[] buffer, int offset, int count, Stream stream, IntPtr returnValueAddress)
        {
            ValidateAddress(returnValueAddress);
            Marshal.WriteInt32(returnValueAddress, stream.Read(buffer, offset, count));
        }

        static void ManagedStreamSeek(long offset, SeekOrigin origin, Stream stream, IntPtr returnValueAddress)
        {
            ValidateAddress(returnValueAddress);
            Marshal.WriteInt64(returnValueAddress, stream.Seek(offset, origin));
        }

        static void ManagedStreamLength(Stream stream, IntPtr returnValueAddress)
        {
            ValidateAddress(returnValueAddress);
            Marshal.WriteInt64(returnValueAddress, stream.Length);
        }
    }
}
