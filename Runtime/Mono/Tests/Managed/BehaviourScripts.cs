// Script components the behaviour tests drive frame by frame. Each writes what the engine called
// into BehaviourLog, which the tests read back after every step.
using System;
using System.Collections;
using System.Text;
using QueltEngine;

namespace QueltTests
{
    public static class BehaviourLog
    {
        static StringBuilder s_Entries = new StringBuilder();

        public static void Add(string entry)
        {
            if (s_Entries.Length != 0)
                s_Entries.Append(' ');
            s_Entries.Append(entry);
        }

        // What was written since the last call.
        public static string Take()
        {
            string entries = s_Entries.ToString();
            s_Entries.Length = 0;
            return entries;
        }
    }

    public class LifecycleProbe : MonoBehaviour
    {
        void Awake() { BehaviourLog.Add("Awake"); }
        void OnEnable() { BehaviourLog.Add("OnEnable"); }
        void Start() { BehaviourLog.Add("Start"); }
        void FixedUpdate() { BehaviourLog.Add("FixedUpdate"); }
        void Update() { BehaviourLog.Add("Update"); }
        void LateUpdate() { BehaviourLog.Add("LateUpdate"); }
        void OnDisable() { BehaviourLog.Add("OnDisable"); }
        void OnDestroy() { BehaviourLog.Add("OnDestroy"); }
    }

    public class StartOnlyProbe : MonoBehaviour
    {
        void Start() { BehaviourLog.Add("Start"); }
    }

    public class ThrowingAwakeProbe : MonoBehaviour
    {
        void Awake() { BehaviourLog.Add("Awake"); throw new InvalidOperationException("Awake failed on purpose"); }
        void OnEnable() { BehaviourLog.Add("OnEnable"); }
        void Update() { BehaviourLog.Add("Update"); }
    }

    public class DisablingAwakeProbe : MonoBehaviour
    {
        void Awake() { BehaviourLog.Add("Awake"); enabled = false; }
        void OnEnable() { BehaviourLog.Add("OnEnable"); }
        void Start() { BehaviourLog.Add("Start"); }
    }

    public class DestroyingAwakeProbe : MonoBehaviour
    {
        void Awake() { BehaviourLog.Add("Awake"); DestroyImmediate(this); }
        void OnEnable() { BehaviourLog.Add("OnEnable"); }
        void Start() { BehaviourLog.Add("Start"); }
        void OnDestroy() { BehaviourLog.Add("OnDestroy"); }
    }

    // Each test picks its coroutine by name through StartCoroutine(string).
    public class CoroutineProbe : MonoBehaviour
    {
        void Update() { BehaviourLog.Add("Update"); }

        IEnumerator YieldNull() { BehaviourLog.Add("c0"); yield return null; BehaviourLog.Add("c1"); }

        IEnumerator WaitHalfSecond() { BehaviourLog.Add("w0"); yield return new WaitForSeconds(0.5f); BehaviourLog.Add("w1"); }

        IEnumerator WaitZeroSeconds() { BehaviourLog.Add("z0"); yield return new WaitForSeconds(0.0f); BehaviourLog.Add("z1"); }

        IEnumerator WaitNaN() { BehaviourLog.Add("n0"); yield return new WaitForSeconds(float.NaN); BehaviourLog.Add("n1"); }

        IEnumerator WaitFixed() { BehaviourLog.Add("f0"); yield return new WaitForFixedUpdate(); BehaviourLog.Add("f1"); }

        IEnumerator WaitEndOfFrame() { BehaviourLog.Add("e0"); yield return new WaitForEndOfFrame(); BehaviourLog.Add("e1"); }

        IEnumerator Inner() { BehaviourLog.Add("i0"); yield return null; BehaviourLog.Add("i1"); }

        IEnumerator Outer() { BehaviourLog.Add("o0"); yield return Inner(); BehaviourLog.Add("o1"); }

        IEnumerator WaitsForCoroutine() { BehaviourLog.Add("a0"); yield return StartCoroutine("Inner"); BehaviourLog.Add("a1"); }

        IEnumerator Throws() { BehaviourLog.Add("t0"); yield return null; throw new InvalidOperationException("step failed on purpose"); }

        IEnumerator Forever() { while (true) { BehaviourLog.Add("tick"); yield return null; } }

        IEnumerator StopsItself() { BehaviourLog.Add("s0"); StopCoroutine("StopsItself"); yield return null; BehaviourLog.Add("s1"); }

        IEnumerator WithArgument(int count) { BehaviourLog.Add("arg" + count); yield return null; }

        // Current reads the step from the boxed struct's own data: read through the box's header
        // instead, it would not ask for the half-second wait.
        struct SteppingEnumerator : IEnumerator
        {
            int m_Step;
            public bool MoveNext() { BehaviourLog.Add("v" + m_Step); ++m_Step; return m_Step < 3; }
            public object Current { get { return m_Step == 1 ? new WaitForSeconds(0.5f) : null; } }
            public void Reset() { m_Step = 0; }
        }

        public void StartValueTypeEnumerator() { StartCoroutine(new SteppingEnumerator()); }

        Coroutine m_Shared;

        IEnumerator StartShared() { m_Shared = StartCoroutine("Inner"); yield break; }

        IEnumerator WaitShared(string name) { BehaviourLog.Add(name + "0"); yield return m_Shared; BehaviourLog.Add(name + "1"); }

        public void StartWaitingPair()
        {
            StartCoroutine("StartShared");
            StartCoroutine("WaitShared", "p");
            StartCoroutine("WaitShared", "q");
        }

        IEnumerator YieldFinished() { Coroutine done = StartCoroutine("StartShared"); BehaviourLog.Add("y0"); yield return done; BehaviourLog.Add("y1"); }
    }

    public class InvokeProbe : MonoBehaviour
    {
        void Ping() { BehaviourLog.Add("ping"); }
        void Pong() { BehaviourLog.Add("pong"); }
        void WithParameter(int value) { BehaviourLog.Add("with" + value); }

        public void TryRepeat(float rate)
        {
            try
            {
                InvokeRepeating("Ping", 0.0f, rate);
                BehaviourLog.Add("scheduled");
            }
            catch (QueltException exception)
            {
                BehaviourLog.Add("raised:" + exception.Message);
            }
        }
    }

    // Two components of one GameObject that take the same message, and a child that does too.
    public class MessageReceiver : MonoBehaviour
    {
        public string label = "receiver";
        void Hit(int damage) { BehaviourLog.Add(label + ".Hit" + damage); }
        // Tenths, as integers.
        void Heal(float amount) { BehaviourLog.Add(label + ".Heal" + (int)(amount * 10)); }
        void Named(string text) { BehaviourLog.Add(label + ".Named:" + text); }
        void Pair(int a, int b) { BehaviourLog.Add(label + ".Pair"); }
        void Plain() { BehaviourLog.Add(label + ".Plain"); }
        void Count(int value) { BehaviourLog.Add(label + ".Count" + value); }
        void Scale(double value) { BehaviourLog.Add(label + ".Scale" + (int)(value * 10)); }
        void DestroyOwner() { BehaviourLog.Add(label + ".DestroyOwner"); DestroyImmediate(gameObject); }
    }

    public interface IProbeMarker {}

    public class MarkedComponent : MonoBehaviour, IProbeMarker {}

    public class OtherComponent : MonoBehaviour {}

    // Formatting a number reaches the runtime's native helper library through the data folder's
    // runtime configuration.
    public class FloatFormattingProbe : MonoBehaviour
    {
        void Start() { BehaviourLog.Add(1.5f.ToString()); }
    }

    // A class that is no script component at all.
    public class NotAScriptProbe {}

    // Destroys itself again from its own OnDestroy.
    public class DestroyAgainProbe : MonoBehaviour
    {
        void OnDestroy() { BehaviourLog.Add("OnDestroy"); DestroyImmediate(this); }
    }
}

namespace QueltTests
{
    // The benchmarks' scripts: an Update that only counts, and coroutines that resume every frame.
    public class UpdateCounter : MonoBehaviour
    {
        public int updates;
        void Update() { ++updates; }
    }

    public class ResumingCoroutines : MonoBehaviour
    {
        public int resumes;

        public void StartMany(int count)
        {
            for (int i = 0; i < count; ++i)
                StartCoroutine(Resume());
        }

        System.Collections.IEnumerator Resume()
        {
            while (true)
            {
                ++resumes;
                yield return null;
            }
        }
    }
}

namespace QueltTests
{
    // The benchmarks' walkers: each Update moves the behaviour's transform by its velocity with
    // vector arithmetic and sets the position through one internal call. MoveAll does the same for
    // every walker in one plain loop, for as many frames: the floor of the player loop's cost.
    public class TransformMover : MonoBehaviour
    {
        const float kStep = 0.02f;
        static readonly System.Collections.Generic.List<TransformMover> s_Movers = new System.Collections.Generic.List<TransformMover>();

        QueltEngine.Transform m_Transform;
        Vector3 m_Position;
        Vector3 m_Velocity;

        void Awake()
        {
            m_Transform = transform;
            m_Velocity = new Vector3(s_Movers.Count % 7, 1f, -0.5f);
            s_Movers.Add(this);
        }

        void Update()
        {
            m_Position = m_Position + m_Velocity * kStep;
            m_Transform.position = m_Position;
        }

        public static void MoveAll(int frames)
        {
            for (int frame = 0; frame < frames; ++frame)
            {
                for (int i = 0; i < s_Movers.Count; ++i)
                {
                    TransformMover mover = s_Movers[i];
                    mover.m_Position = mover.m_Position + mover.m_Velocity * kStep;
                    mover.m_Transform.position = mover.m_Position;
                }
            }
        }

        /// Where every walker should be after its moves, checked against its transform; 0 when
        /// each stands there.
        public static int CountMisplaced()
        {
            int misplaced = 0;
            foreach (TransformMover mover in s_Movers)
                if (mover.m_Transform.position != mover.m_Position)
                    ++misplaced;
            return misplaced;
        }
    }
}
