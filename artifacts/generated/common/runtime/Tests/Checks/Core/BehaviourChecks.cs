// Behaviour and MonoBehaviour: enabling, the GUI-layout flag, delayed calls and coroutines with
// their argument checks before the native ones, and wrappers without native object.
using System;
using System.Collections;
using QueltEngine;
using Object = QueltEngine.Object;

public class BehaviourChecks : CheckGroup
{
    public override string Name { get { return "Behaviour"; } }

    static IEnumerator Wait()
    {
        yield return null;
    }

    public override void Run()
    {
        Check.True(host.enabled, "the running script is enabled");
        Check.True(host.isActiveAndEnabled, "the running script is active and enabled");
        Check.True(host.useGUILayout, "the GUI-layout flag starts set");
        host.useGUILayout = false;
        Check.True(!host.useGUILayout, "the GUI-layout flag clears");
        host.useGUILayout = true;

        Check.Throws<QueltException>(() => host.InvokeRepeating("Missing", 1.0f, 0.000001f),
            "Invoke repeat rate has to be larger than 0.00001F)", "a repeat rate of 0.000001");
        host.InvokeRepeating("Missing", 10.0f, 0.0f);
        Check.True(host.IsInvoking("Missing"), "a repeat rate of 0 schedules one call");
        host.CancelInvoke("Missing");
        Check.True(!host.IsInvoking("Missing"), "the cancelled call is gone");

        Check.True(host.StartCoroutine(Wait()) != null, "a coroutine starts on the running script");
        Check.Throws<NullReferenceException>(() => host.StartCoroutine((IEnumerator)null), "(null)", "a null enumerator");
        Check.Throws<NullReferenceException>(() => host.StartCoroutine((string)null, null), "(null)", "a null method name");
        Check.Throws<NullReferenceException>(() => host.StopCoroutine((IEnumerator)null), "(null)", "stopping a null enumerator");
        Check.Throws<NullReferenceException>(() => host.StopCoroutine((Coroutine)null), "(null)", "stopping a null coroutine");

        // A destroyed behaviour: the argument check still comes first.
        GameObject gone = new GameObject("Behaviour host");
        BehaviourChecksProbe probe = gone.AddComponent<BehaviourChecksProbe>();
        Check.True(probe != null, "a script component is added by type");
        Object.DestroyImmediate(gone);
        Check.Throws<NullReferenceException>(() => probe.StartCoroutine((IEnumerator)null), "(null)",
            "a null enumerator on a destroyed behaviour");
        Check.Throws<NullReferenceException>(() => probe.StartCoroutine(Wait()), "", "a coroutine on a destroyed behaviour");
        Check.Throws<NullReferenceException>(() => probe.Invoke("Missing", 0f), "", "Invoke on a destroyed behaviour");
        Check.Throws<NullReferenceException>(() => probe.StopAllCoroutines(), "", "StopAllCoroutines on a destroyed behaviour");
        Check.Throws<NullReferenceException>(() => { bool value = probe.useGUILayout; }, "", "useGUILayout of a destroyed behaviour");

        Behaviour detached = (Behaviour)Activator.CreateInstance(typeof(Behaviour), true);
        Check.Throws<NullReferenceException>(() => { bool value = detached.enabled; }, "", "enabled of a detached behaviour");
        Check.Throws<NullReferenceException>(() => { detached.enabled = true; }, "", "setting enabled of a detached behaviour");
        Check.Throws<NullReferenceException>(() => { bool value = detached.isActiveAndEnabled; }, "",
            "isActiveAndEnabled of a detached behaviour");
    }
}

// A script component the Behaviour group adds and destroys.
public class BehaviourChecksProbe : MonoBehaviour
{
}
