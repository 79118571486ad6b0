// The managed compute buffer: it owns an engine compute buffer through the address in its first
// field, made by the constructor and given up by Release, Dispose or the finaliser. Data moves in
// and out as elements of the array's own type; a list gives the elements it holds, never the spare
// room of its backing array.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public sealed partial class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}

        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this, count, stride, type);
        }

        ~ComputeBuffer()
        {
            Dispose(false);
        }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        void Dispose(bool disposing)
        {
            DestroyBuffer(this);
            m_Ptr = IntPtr.Zero;
        }

        public void Release()
        {
            Dispose();
        }

        public bool IsValid() { return m_Ptr != IntPtr.Zero; }

        static int ElementSizeOf(Type elementType)
        {
            if (elementType == null || !elementType.IsValueType)
                throw new ArgumentException("Array passed to ComputeBuffer must be an array of value types");
            return Marshal.SizeOf(elementType);
        }

        public void SetData(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalSetData(data, 0, 0, data.Length, ElementSizeOf(data.GetType().GetElementType()));
        }

        public void SetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalSetData(data, managedBufferStartIndex, computeBufferStartIndex, count,
                ElementSizeOf(data.GetType().GetElementType()));
        }

        public void SetData<T>(List<T> data) where T : struct
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalSetData(Graphics.ExtractArrayFromList(data), 0, 0, data.Count, Marshal.SizeOf(typeof(T)));
        }

        public void SetData<T>(List<T> data, int managedBufferStartIndex, int computeBufferStartIndex, int count) where T : struct
        {
            if (data == null)
                throw new ArgumentNullException("data");
            if (managedBufferStartIndex < 0 || count < 0 || (long)managedBufferStartIndex + count > data.Count)
                throw new ArgumentException("ComputeBuffer.SetData: elements " + managedBufferStartIndex + " to " +
                    ((long)managedBufferStartIndex + count) + " lie outside the list of " + data.Count);
            InternalSetData(Graphics.ExtractArrayFromList(data), managedBufferStartIndex, computeBufferStartIndex, count,
                Marshal.SizeOf(typeof(T)));
        }

        public void GetData(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalGetData(data, 0, 0, data.Length, ElementSizeOf(data.GetType().GetElementType()));
        }

        public void GetData(Array data, int managedBufferStartIndex, int computeBufferStartIndex, int count)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalGetData(data, managedBufferStartIndex, computeBufferStartIndex, count,
                ElementSizeOf(data.GetType().GetElementType()));
        }

        public IntPtr GetNativeBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeBufferPtr(this, out value);
            return value;
        }
    }
}
