// The base of every script component: timed calls by method name, coroutines, and the engine's
// calls of its messages (Awake, Start, Update and the rest, found by name when its class is first
// used).
using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public class MonoBehaviour : Behaviour
    {
        public void Invoke(string methodName, float time)
        {
            InvokeDelayed(this, methodName, time, 0.0f);
        }

        public void InvokeRepeating(string methodName, float time, float repeatRate)
        {
            InvokeDelayed(this, methodName, time, repeatRate);
        }

        public void CancelInvoke()
        {
            Internal_CancelInvokeAll(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);

        public bool IsInvoking()
        {
            return Internal_IsInvokingAll(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInvoking(string methodName);

        public Coroutine StartCoroutine(IEnumerator routine)
        {
            if (routine == null)
                throw new NullReferenceException("routine is null");
            return StartCoroutineManaged2(routine);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        public Coroutine StartCoroutine(string methodName, object value)
        {
            if (string.IsNullOrEmpty(methodName))
                throw new NullReferenceException("methodName is null or empty");
            return StartCoroutineManaged(methodName, value);
        }

        public void StopCoroutine(IEnumerator routine)
        {
            if (routine == null)
                throw new NullReferenceException("routine is null");
            StopCoroutineViaEnumeratorManaged(routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            if (routine == null)
                throw new NullReferenceException("routine is null");
            StopCoroutineManaged(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        public static void print(object message)
        {
            Debug.Log(message);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InvokeDelayed(MonoBehaviour self, string methodName, float time, float repeatRate);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CancelInvokeAll(MonoBehaviour self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_IsInvokingAll(MonoBehaviour self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Coroutine StartCoroutineManaged(string methodName, object value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Coroutine StartCoroutineManaged2(IEnumerator enumerator);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineManaged(Coroutine routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineViaEnumeratorManaged(IEnumerator routine);
    }
}
