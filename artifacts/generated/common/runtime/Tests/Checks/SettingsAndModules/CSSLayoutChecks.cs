// The layout engine's family has no native side in this player: the shipped class declares none of
// its internal calls, so a script finds the family's entry points missing instead of reaching a
// call that nothing binds; the measure callback the class table reports is there.
using System;
using System.Reflection;
using QueltEngine.CSSLayout;

public class CSSLayoutChecks : GraphicsCheckGroup
{
    public override string Name { get { return "CSSLayout"; } }

    public override void Run()
    {
        const BindingFlags kDeclaredStatics = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;
        Type native = typeof(Native);
        Check.True(native.GetMethod("CSSNodeGetInstanceCount", kDeclaredStatics) == null, "CSSNodeGetInstanceCount is not declared");
        foreach (MethodInfo method in native.GetMethods(kDeclaredStatics))
            Check.True((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0,
                "Native::" + method.Name + " is no internal call");
        Check.True(native.GetMethod("CSSNodeMeasureInvoke", kDeclaredStatics) != null, "the measure callback is declared");
    }
}
