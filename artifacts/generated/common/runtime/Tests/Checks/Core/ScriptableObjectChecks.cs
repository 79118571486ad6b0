// Script assets and coroutine records: assets made by type and (warned about) with `new`, the
// refusals by name of what is no script or no script asset, SetDirty with nothing to keep and its null
// reference once the asset is gone, and the release of a coroutine record that is not there.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

/// The check assembly's own script asset.
public class CheckAsset : ScriptableObject
{
    public int value = 7;
}

public class ScriptableObjectChecks : CheckGroup
{
    public override string Name { get { return "ScriptableObject"; } }

    public override void Run()
    {
        // By name only the build's scripts are found; the check asset is none of them.
        CheckAsset byName = ScriptableObject.CreateInstance<CheckAsset>();
        Check.Equal(7, byName.value, "the asset's fields are initialised");
        CheckAsset byType = (CheckAsset)ScriptableObject.CreateInstance(typeof(CheckAsset));
        Check.True(byType != null, "CreateInstance by type");
        Check.True(byType.GetInstanceID() != byName.GetInstanceID(), "each asset is an engine object of its own");
        byType.SetDirty();

        Check.True(ScriptableObject.CreateInstance("NoSuchCheckAsset") == null, "a name that is no script gives null");
        Check.True(ScriptableObject.CreateInstance("System.String") == null, "a class that is no script gives null");
        Check.True(ScriptableObject.CreateInstance("BindingCheckRunner") == null, "a behaviour's script gives null");

        CheckAsset made = new CheckAsset();
        Check.True(made != null && made.GetInstanceID() != 0, "an asset made with new still has its engine object");

        Object.DestroyImmediate(byName);
        Check.Throws<NullReferenceException>(() => byName.SetDirty(), null, "SetDirty of a destroyed asset");
        Object.DestroyImmediate(byType);
        Object.DestroyImmediate(made);

        // A record the finalizer finds already gone is nothing to release.
        PrivateCalls.Call(typeof(Coroutine), "ReleaseCoroutine", IntPtr.Zero);
    }
}
