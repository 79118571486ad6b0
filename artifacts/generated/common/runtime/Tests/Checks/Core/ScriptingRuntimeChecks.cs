// ScriptingRuntime: the game's loaded script assemblies, which here is the check assembly alone.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class ScriptingRuntimeChecks : CheckGroup
{
    public override string Name { get { return "ScriptingRuntime"; } }

    public override void Run()
    {
        string[] assemblies = ScriptingRuntime.GetAllUserAssemblies();
        Check.True(assemblies != null, "an array");
        Check.Equal(1, assemblies.Length, "one user assembly");
        Check.Equal("Assembly-CSharp.dll", assemblies[0], "the game's script assembly");
    }
}
