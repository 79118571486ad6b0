// Calls of the engine's non-public internal calls from the checks, by reflection, for the calls
// scripts reach only through the engine's own wrappers (or not at all).
using System;
using System.Reflection;

public static class PrivateCalls
{
    /// Invokes the static method of that name; `arguments` receives the out values. The exception
    /// the call raised comes out unwrapped.
    public static object Call(Type type, string name, params object[] arguments)
    {
        MethodInfo method = type.GetMethod(name, BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
        if (method == null)
            throw new CheckFailure(type.FullName + " declares no static " + name);
        try
        {
            return method.Invoke(null, arguments);
        }
        catch (TargetInvocationException invocation)
        {
            throw invocation.InnerException;
        }
    }
}
