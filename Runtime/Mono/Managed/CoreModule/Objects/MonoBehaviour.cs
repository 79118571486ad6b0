// The base of every script component: timed calls by method name, coroutines, and the engine's
// calls of its messages (Awake, Start, Update and the rest, found by name when its class is first
// used). The internal calls are declared by the core bindings' tables; the engine checks their
// arguments.
using System;
using System.Collections;

namespace QueltEngine
{
    public partial class MonoBehaviour : Behaviour
    {
        public void CancelInvoke()
        {
            Internal_CancelInvokeAll();
        }

        public bool IsInvoking()
        {
            return Internal_IsInvokingAll();
        }

        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto_Internal(routine);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        public void StopCoroutine(IEnumerator routine)
        {
            StopCoroutineViaEnumerator_Auto(routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            StopCoroutine_Auto(routine);
        }

        public static void print(object message)
        {
            Debug.Log(message);
        }
    }
}
