// Raw memory for the native containers' managed code: the sizes of value types.
using System;

namespace QueltEngine
{
    public static partial class UnsafeUtility
    {
        public static int SizeOf(Type type)
        {
            return SizeOfStruct(type);
        }

        public static int SizeOf<T>() where T : struct
        {
            return SizeOfStruct(typeof(T));
        }
    }
}
