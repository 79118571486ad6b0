// Behaviour and MonoBehaviour: a wrapper without native object raises NullReferenceException.
using System;
using QueltEngine;

public class BehaviourChecks : CheckGroup
{
    public override string Name { get { return "Behaviour"; } }

    public override void Run()
    {
        Behaviour detached = (Behaviour)Activator.CreateInstance(typeof(Behaviour), true);
        Check.Throws<NullReferenceException>(() => { bool value = detached.enabled; }, null, "enabled of a detached behaviour");
        Check.Throws<NullReferenceException>(() => { detached.enabled = true; }, null, "setting enabled of a detached behaviour");
        Check.Throws<NullReferenceException>(() => { bool value = detached.isActiveAndEnabled; }, null,
            "isActiveAndEnabled of a detached behaviour");
    }
}
