// Object and Component: names, hide flags, text, copies, destruction, the main-thread check, and
// wrappers whose native object is gone.
using System;
using System.Threading;
using QueltEngine;
using Object = QueltEngine.Object;

public class ObjectChecks : CheckGroup
{
    public override string Name { get { return "Object"; } }

    public override void Run()
    {
        GameObject gameObject = new GameObject("Checked");
        Check.Equal("Checked", gameObject.name, "name");
        gameObject.name = "Renamed";
        Check.Equal("Renamed", gameObject.name, "renamed");
        Check.Equal("Renamed (QueltEngine.Transform)", gameObject.transform.ToString(), "a transform's text");
        Check.Equal("Renamed (QueltEngine.GameObject)", gameObject.ToString(), "a GameObject's text");
        Check.True(gameObject.GetInstanceID() != 0, "a live object's instance ID");

        gameObject.hideFlags = HideFlags.DontSave;
        Check.Equal(HideFlags.DontSave, gameObject.hideFlags, "hide flags");
        gameObject.hideFlags = HideFlags.None;

        GameObject copy = (GameObject)Object.Instantiate(gameObject);
        Check.True(copy != null && copy.GetInstanceID() != gameObject.GetInstanceID(), "a copy is a new object");
        Check.True(copy.transform != null, "the copy has its own transform");
        Object.DestroyImmediate(copy);

        // Destroying nothing raises nothing.
        Object.Destroy(null);
        Object.DestroyImmediate(null);
        Object.DestroyObject(null, 1.0f);
        Object.DontDestroyOnLoad(null);

        Object.EnsureRunningOnMainThread();
        Exception fromWorker = null;
        Thread worker = new Thread(() => {
            try
            {
                Object.EnsureRunningOnMainThread();
            }
            catch (Exception exception)
            {
                fromWorker = exception;
            }
        });
        worker.Start();
        worker.Join();
        Check.True(fromWorker is InvalidOperationException, "the main-thread check on a worker thread raises");
        Check.Equal("EnsureRunningOnMainThread can only be called from the main thread", fromWorker.Message,
            "the main-thread check's message");

        Transform transform = gameObject.transform;
        Object.DestroyImmediate(gameObject);
        Check.Equal(0, gameObject.GetInstanceID(), "a destroyed object's instance ID");
        Check.Equal("null", gameObject.ToString(), "a destroyed object's text");
        Check.Throws<NullReferenceException>(() => { string name = gameObject.name; }, null, "name of a destroyed object");
        Check.Throws<NullReferenceException>(() => { gameObject.name = "x"; }, null, "renaming a destroyed object");
        Check.Throws<NullReferenceException>(() => { HideFlags flags = gameObject.hideFlags; }, null,
            "hide flags of a destroyed object");
        Check.Throws<NullReferenceException>(() => Object.Instantiate(gameObject), null, "copying a destroyed object");
        Check.Throws<NullReferenceException>(() => Object.Instantiate(host, transform), null,
            "copying under a destroyed parent");
        Object.Destroy(gameObject);

        // Component: the transform's wrapper outlived its native object.
        Check.Throws<NullReferenceException>(() => { GameObject owner = transform.gameObject; }, null,
            "gameObject of a destroyed component");
        Check.Throws<NullReferenceException>(() => { Transform self = transform.transform; }, null,
            "transform of a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.GetComponent<Transform>(), null, "GetComponent<T> on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.GetComponent("Transform"), null,
            "GetComponent by name on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.SendMessage("Missing"), null, "SendMessage on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.BroadcastMessage("Missing"), null,
            "BroadcastMessage on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.SendMessageUpwards("Missing"), null,
            "SendMessageUpwards on a destroyed component");

        Check.Equal(host.gameObject.name + " (BindingCheckRunner)", host.ToString(), "a script's text names its class");
        Object[] runners = Object.FindObjectsOfType(typeof(BindingCheckRunner));
        Check.True(runners != null && runners.Length == 1 && runners[0] == host, "the running script is found by type");
        Check.True(host.GetComponent<BindingCheckRunner>() == host, "GetComponent<T> finds the running script");
        Check.True(host.GetComponent(typeof(Transform)) == host.transform, "GetComponent(Type) finds the transform");
        Check.True(host.GetComponent("Transform") == host.transform, "GetComponent by name finds the transform");
        Check.Equal(host.gameObject, host.transform.gameObject, "a component's GameObject");
    }
}
