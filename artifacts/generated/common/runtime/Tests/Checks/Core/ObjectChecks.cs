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
        Check.Throws<NullReferenceException>(() => { string name = gameObject.name; }, "", "name of a destroyed object");
        Check.Throws<NullReferenceException>(() => { gameObject.name = "x"; }, "", "renaming a destroyed object");
        Check.Throws<NullReferenceException>(() => { HideFlags flags = gameObject.hideFlags; }, "",
            "hide flags of a destroyed object");
        Check.Throws<NullReferenceException>(() => Object.Instantiate(gameObject), "", "copying a destroyed object");
        Check.Throws<NullReferenceException>(() => Object.Instantiate(host, transform), "",
            "copying under a destroyed parent");
        Object.Destroy(gameObject);

        // Component: the transform's wrapper outlived its native object.
        Check.Throws<NullReferenceException>(() => { GameObject owner = transform.gameObject; }, "",
            "gameObject of a destroyed component");
        Check.Throws<NullReferenceException>(() => { Transform self = transform.transform; }, "",
            "transform of a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.GetComponent<Transform>(), "", "GetComponent<T> on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.GetComponent("Transform"), "",
            "GetComponent by name on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.SendMessage("Missing"), "", "SendMessage on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.BroadcastMessage("Missing"), "",
            "BroadcastMessage on a destroyed component");
        Check.Throws<NullReferenceException>(() => transform.SendMessageUpwards("Missing"), "",
            "SendMessageUpwards on a destroyed component");

        // Component: a live native component that was never added to a GameObject (a script
        // component made the way script assets are). Its missing GameObject raises like a missing
        // native object instead of being followed.
        Component loose = (Component)(object)ScriptableObject.CreateInstance(typeof(ObjectChecksLooseProbe));
        Check.True(loose.GetInstanceID() != 0, "the loose component is a live engine object");
        Check.Equal(null, loose.gameObject, "the loose component has no GameObject");
        Check.Throws<QueltException>(() => { Transform self = loose.transform; }, "The component is not attached to any game object!",
            "transform of a component without GameObject");
        Check.Throws<NullReferenceException>(() => loose.GetComponent<Transform>(), "", "GetComponent<T> on a component without GameObject");
        Check.Throws<NullReferenceException>(() => loose.GetComponent("Transform"), "",
            "GetComponent by name on a component without GameObject");
        Check.Throws<NullReferenceException>(() => loose.SendMessage("Missing"), "", "SendMessage on a component without GameObject");
        Check.Throws<NullReferenceException>(() => loose.BroadcastMessage("Missing"), "",
            "BroadcastMessage on a component without GameObject");
        Check.Throws<NullReferenceException>(() => loose.SendMessageUpwards("Missing"), "",
            "SendMessageUpwards on a component without GameObject");
        Object.DestroyImmediate(loose);

        Check.Equal(host.gameObject.name + " (BindingCheckRunner)", host.ToString(), "a script's text names its class");
        Object[] runners = Object.FindObjectsOfType(typeof(BindingCheckRunner));
        Check.True(runners != null && runners.Length == 1 && runners[0] == host, "the running script is found by type");
        Check.True(host.GetComponent<BindingCheckRunner>() == host, "GetComponent<T> finds the running script");
        Check.True(host.GetComponent(typeof(Transform)) == host.transform, "GetComponent(Type) finds the transform");
        Check.True(host.GetComponent("Transform") == host.transform, "GetComponent by name finds the transform");
        Check.Equal(host.gameObject, host.transform.gameObject, "a component's GameObject");
    }
}

// A script component the Object group makes without a GameObject.
public class ObjectChecksLooseProbe : MonoBehaviour
{
}
