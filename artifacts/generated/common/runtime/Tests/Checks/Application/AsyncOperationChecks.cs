// AsyncOperation: the operations that Resources and the scene manager hand out, a negative
// priority refused, and a handle whose operation was released.
using System;
using System.Reflection;
using QueltEngine;

public class AsyncOperationChecks : CheckGroup
{
    public override string Name { get { return "AsyncOperation"; } }

    public override void Run()
    {
        AsyncOperation unload = Resources.UnloadUnusedAssets();
        Check.True(unload != null, "an unload of unused assets is an operation");
        unload.priority = -5;
        Check.Equal(0, unload.priority, "a negative priority becomes 0");
        Check.True(unload.allowSceneActivation, "the base operation allows activation");
        unload.allowSceneActivation = false;
        Check.True(unload.allowSceneActivation, "and ignores a change of it");
        Check.True(unload.progress >= 0f && unload.progress <= 1f, "progress is a fraction");

        MethodInfo destroy = typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.NonPublic | BindingFlags.Instance);
        destroy.Invoke(unload, null);
        destroy.Invoke(unload, null);
        Check.Throws<NullReferenceException>(() => { bool done = unload.isDone; }, "GetRef", "the state of a released operation");
        Check.Throws<NullReferenceException>(() => { unload.priority = 1; }, "GetRef", "the priority of a released operation");
    }
}
