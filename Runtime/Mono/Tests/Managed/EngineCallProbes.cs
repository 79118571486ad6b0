// Script components that change their world from inside the engine's calls: they destroy
// themselves or their GameObject, deactivate it, or take typed messages, so that the tests see the
// engine read nothing a call freed and call nothing a call made inactive.
using System;
using System.Collections;
using QueltEngine;

namespace QueltTests
{
    public class StartDestroyingProbe : MonoBehaviour
    {
        void Start() { BehaviourLog.Add("Start"); DestroyImmediate(this); }
        void Update() { BehaviourLog.Add("Update"); }
    }

    public class MainDestroyingProbe : MonoBehaviour
    {
        void Main() { BehaviourLog.Add("Main"); DestroyImmediate(this); }
        void Start() { BehaviourLog.Add("Start"); }
        void Update() { BehaviourLog.Add("Update"); }
    }

    // Not an iterator: the body runs in the call, and the enumerator it hands back would start a
    // coroutine on the behaviour it destroyed.
    public class MainCoroutineDestroyingProbe : MonoBehaviour
    {
        IEnumerator Main() { BehaviourLog.Add("Main"); DestroyImmediate(this); return Steps(); }
        IEnumerator Steps() { BehaviourLog.Add("step"); yield return null; }
        void Update() { BehaviourLog.Add("Update"); }
    }

    public class DisableDestroyingProbe : MonoBehaviour
    {
        void OnDisable() { BehaviourLog.Add("OnDisable"); DestroyImmediate(this); }
        void OnDestroy() { BehaviourLog.Add("OnDestroy"); }
    }

    public class AnimationPropertiesDestroyingProbe : MonoBehaviour
    {
        void OnDidApplyAnimationProperties() { BehaviourLog.Add("OnDidApplyAnimationProperties"); DestroyImmediate(this); }
        void OnDestroy() { BehaviourLog.Add("OnDestroy"); }
        void Update() { BehaviourLog.Add("Update"); }
    }

    public class ThrowingDestroyingAwakeProbe : MonoBehaviour
    {
        void Awake() { BehaviourLog.Add("Awake"); DestroyImmediate(this); throw new InvalidOperationException("Awake failed after destroying"); }
        void OnEnable() { BehaviourLog.Add("OnEnable"); }
    }

    public class MessageDestroyingProbe : MonoBehaviour
    {
        IEnumerator OnParticleCollision(GameObject other) { BehaviourLog.Add("message"); DestroyImmediate(this); return Steps(); }
        IEnumerator Steps() { BehaviourLog.Add("step"); yield return null; }
    }

    // Its OnDisable destroys its own GameObject, which leaves its parent's child list meanwhile.
    public class GameObjectDestroyingDisableProbe : MonoBehaviour
    {
        void OnDisable() { BehaviourLog.Add(gameObject.name + ".OnDisable"); DestroyImmediate(gameObject); }
    }

    public class NamedDisableProbe : MonoBehaviour
    {
        void OnDisable() { BehaviourLog.Add(gameObject.name + ".OnDisable"); }
    }

    public class StartDeactivatingProbe : MonoBehaviour
    {
        void Start() { BehaviourLog.Add("Start"); gameObject.SetActive(false); }
        void FixedUpdate() { BehaviourLog.Add("FixedUpdate"); }
        void Update() { BehaviourLog.Add("Update"); }
        void LateUpdate() { BehaviourLog.Add("LateUpdate"); }
    }

    public class InvokedCoroutineProbe : MonoBehaviour
    {
        IEnumerator Routine() { while (true) { BehaviourLog.Add("routine"); yield return null; } }
    }

    public class ParticleMessageProbe : MonoBehaviour
    {
        void OnParticleCollision(GameObject other) { BehaviourLog.Add("particle:" + other.name); }
        void OnCollisionEnter2D(object collision) { BehaviourLog.Add("collision2D"); }
    }
}

namespace QueltTests
{
    // Waits for an operation, then stops itself a step after the operation finished.
    public class OperationAwaitingProbe : MonoBehaviour
    {
        IEnumerator AwaitThenStopAll(AsyncOperation operation)
        {
            BehaviourLog.Add("wait"); yield return operation; BehaviourLog.Add("done"); yield return null;
            StopAllCoroutines(); BehaviourLog.Add("stopped"); yield return null; BehaviourLog.Add("after");
        }

        IEnumerator AwaitThenDeactivate(AsyncOperation operation)
        {
            BehaviourLog.Add("wait"); yield return operation; BehaviourLog.Add("done"); yield return null;
            gameObject.SetActive(false); BehaviourLog.Add("stopped"); yield return null; BehaviourLog.Add("after");
        }

        IEnumerator AwaitThenDestroy(AsyncOperation operation)
        {
            BehaviourLog.Add("wait"); yield return operation; BehaviourLog.Add("done"); yield return null;
            DestroyImmediate(gameObject); BehaviourLog.Add("stopped"); yield return null; BehaviourLog.Add("after");
        }
    }
}

namespace QueltTests
{
    // Stops a coroutine through the Coroutine object StartCoroutine answered.
    public class RecordStoppingProbe : MonoBehaviour
    {
        IEnumerator Ticking() { while (true) { BehaviourLog.Add("tick"); yield return null; } }

        public void StartThenStopByRecord()
        {
            Coroutine routine = StartCoroutine("Ticking");
            StopCoroutine(routine);
        }
    }
}

namespace QueltTests
{
    public class DisableDestroyingAsset : ScriptableObject
    {
        void OnDisable() { BehaviourLog.Add("asset.OnDisable"); DestroyImmediate(this); }
    }
}
