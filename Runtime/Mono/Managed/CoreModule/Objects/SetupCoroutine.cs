// The managed halves of the engine's coroutine and named-call machinery: one step of an
// enumerator, and a method called by name through reflection when its argument cannot be passed
// directly.
using System;
using System.Collections;
using System.Reflection;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    class SetupCoroutine
    {
        // The engine passes the address of a native boolean that receives MoveNext's answer.
        static void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            Marshal.WriteByte(returnValueAddress, enumerator.MoveNext() ? (byte)1 : (byte)0);
        }

        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = null;
            if (variable != null)
                arguments = new object[] { variable };
            return behaviour.GetType().InvokeMember(name,
                BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.InvokeMethod, null,
                behaviour, arguments, null, null, null);
        }
    }
}
