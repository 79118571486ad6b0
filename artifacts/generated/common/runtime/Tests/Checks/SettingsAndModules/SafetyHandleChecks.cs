// The safety-handle, unsafe-memory and property-name bindings as scripts call them: a handle
// released twice (the harness counts the one logged error), checks on released and undisposable
// handles, memory by allocator kind, copies, and property identifiers.
using System;
using System.Runtime.InteropServices;
using QueltEngine;
using QueltEngine.Collections;

public class SafetyHandleChecks : GraphicsCheckGroup
{
    public override string Name { get { return "SafetyHandle"; } }

    public override void Run()
    {
        AtomicSafetyHandle handle = AtomicSafetyHandle.Create();
        AtomicSafetyHandle.CheckReadAndThrow(handle);
        AtomicSafetyHandle.CheckWriteAndThrow(handle);
        AtomicSafetyHandle.CheckDeallocateAndThrow(handle);
        AtomicSafetyHandle.Release(handle);
        // The second release logs "The Handle has already been released." and changes nothing.
        AtomicSafetyHandle.Release(handle);
        Check.Throws<InvalidOperationException>(() => AtomicSafetyHandle.CheckReadAndThrow(handle), "The Buffer has been deallocated.",
            "read check on a released handle");
        Check.Throws<InvalidOperationException>(() => AtomicSafetyHandle.CheckWriteAndThrow(handle), "The Buffer has been deallocated.",
            "write check on a released handle");

        AtomicSafetyHandle owner = AtomicSafetyHandle.Create();
        AtomicSafetyHandle undisposable = owner;
        AtomicSafetyHandle.PrepareUndisposable(ref undisposable);
        AtomicSafetyHandle.CheckReadAndThrow(undisposable);
        Check.Throws<InvalidOperationException>(() => AtomicSafetyHandle.CheckDeallocateAndThrow(undisposable),
            "The Buffer has been deallocated.", "deallocate check on an undisposable handle");
        // The buffer's owner releases it through its own copy, which may still be disposed of.
        AtomicSafetyHandle.CheckDeallocateAndThrow(owner);
        AtomicSafetyHandle.Release(owner);

        Check.True(UnsafeUtility.Malloc(16, 3, Allocator.Persistent) == IntPtr.Zero, "Malloc with alignment 3 gives no block");
        Check.True(UnsafeUtility.Malloc(16, 16, (Allocator)1) == IntPtr.Zero, "Malloc with allocator 1 gives no block");
        IntPtr first = UnsafeUtility.Malloc(16, 16, Allocator.Persistent);
        IntPtr second = UnsafeUtility.Malloc(16, 16, Allocator.TempJob);
        Check.True(first != IntPtr.Zero && second != IntPtr.Zero, "Malloc of the persistent and job kinds gives blocks");
        Check.Equal(0L, first.ToInt64() % 16, "the block's alignment");
        for (int i = 0; i < 16; ++i)
        {
            Marshal.WriteByte(first, i, (byte)(i + 1));
            Marshal.WriteByte(second, i, 0);
        }
        UnsafeUtility.MemCpy(second, first, 5);
        UnsafeUtility.MemCpy(second, first, -3);
        Check.Equal((byte)5, Marshal.ReadByte(second, 4), "the fifth byte copied");
        Check.Equal((byte)0, Marshal.ReadByte(second, 5), "the sixth byte not copied");
        // An allocator kind without a label frees nothing: the block stays usable.
        UnsafeUtility.Free(first, (Allocator)1);
        Check.Equal((byte)1, Marshal.ReadByte(first, 0), "the block kept by a free of kind 1");
        UnsafeUtility.Free(first, Allocator.Persistent);
        UnsafeUtility.Free(second, Allocator.TempJob);

        Check.Equal(0x352441C2, PropertyNameUtils.PropertyNameFromString("abc").id, "the identifier of \"abc\"");
        Check.Equal(0, PropertyNameUtils.PropertyNameFromString(null).id, "the identifier of null");
        Check.Equal(12, UnsafeUtility.SizeOf<Vector3>(), "the size of a value type, without the boxed header");
    }
}
