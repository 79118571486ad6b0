// Scripts the interop tests call: internal calls of the test runner, and script code that meets
// native code's exceptions, throws its own, and holds references the collector must see.
using System;
using System.Runtime.CompilerServices;
using System.Threading;

namespace QueltTests
{
    public static class NativeCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseArgument(string message);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseNullIfNull(object value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Increment(int value);

        // Registered by the script component tests: raises through the object model's entry points
        // (0: ArgumentException, otherwise QueltException).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseThroughObjectModel(int kind, string message);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int IncrementDirect(int value);

        // Registered by the internal-call state tests: whether the calling thread was GC-safe when
        // the call began, or when it woke from one of the engine's waits inside the call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool EnteredGCSafe();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GCSafeAfterAWait();

        // Registered by the internal-call state tests: makes `count` rank-2 and rank-3 arrays in
        // native code, numbering each by its first element, and hands back the last rank-2 one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float[,] MakeGrids(int count);

        // Registered by the internal-call state tests: sleeps in one of the engine's waits (0: a
        // mutex the test holds, 1: a semaphore it posts) and answers whether it woke GC-safe.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool WaitInEngine(int wait);

        // Registered only by the stack-trace program: prints the calling thread's native trace.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PrintNativeStackTrace();
    }

    public static class Scenarios
    {
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void PrintStackTraceFromScript()
        {
            NativeCalls.PrintNativeStackTrace();
        }

        public static string CatchArgumentFromNative(string message)
        {
            try
            {
                NativeCalls.RaiseArgument(message);
                return "not raised";
            }
            catch (ArgumentException exception)
            {
                return "caught: " + exception.Message;
            }
        }

        public static string CatchFromObjectModel(int kind, string message)
        {
            try
            {
                NativeCalls.RaiseThroughObjectModel(kind, message);
                return "not raised";
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + ": " + exception.Message;
            }
        }

        public static string CatchNullFromNative(object value)
        {
            try
            {
                NativeCalls.RaiseNullIfNull(value);
                return "returned";
            }
            catch (NullReferenceException exception)
            {
                return "caught: " + exception.Message;
            }
        }

        public static void FailInScript()
        {
            throw new InvalidOperationException("the script failed");
        }

        public static string DereferenceNull(object value)
        {
            try
            {
                return value.ToString();
            }
            catch (NullReferenceException)
            {
                return "caught NullReferenceException";
            }
        }

        public static int CallIncrement(int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total = NativeCalls.Increment(total);
            return total;
        }

        public static int CallIncrementDirect(int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total = NativeCalls.IncrementDirect(total);
            return total;
        }

        // The thread's state as an internal call sees it: after a plain call (0), after a call that
        // raised and was caught (1), or on waking from a wait inside the call (2).
        public static bool GCSafeInInternalCall(int path)
        {
            if (path == 1)
            {
                try
                {
                    NativeCalls.RaiseArgument("raised before the probe");
                }
                catch (ArgumentException)
                {
                }
            }
            return path == 2 ? NativeCalls.GCSafeAfterAWait() : NativeCalls.EnteredGCSafe();
        }

        // Whether a nursery object that only a weak reference held was gone after the last
        // MakeGridsInNative: a collection ran while the internal call made its arrays.
        static bool gridsCollected;

        [MethodImpl(MethodImplOptions.NoInlining)]
        static WeakReference MakeCollectionProbe()
        {
            return new WeakReference(new object());
        }

        public static float[,] MakeGridsInNative(int count)
        {
            WeakReference probe = MakeCollectionProbe();
            float[,] grids = NativeCalls.MakeGrids(count);
            gridsCollected = !probe.IsAlive;
            return grids;
        }

        public static bool GridsCollected()
        {
            return gridsCollected;
        }

        // A script thread of its own that sleeps in one of the engine's waits inside an internal
        // call; joining it answers whether the call woke GC-safe.
        static Thread engineWaiter;
        static bool engineWaiterWokeGCSafe;

        public static void StartEngineWaiter(int wait)
        {
            engineWaiter = new Thread(() => { engineWaiterWokeGCSafe = NativeCalls.WaitInEngine(wait); });
            engineWaiter.Start();
        }

        public static bool JoinEngineWaiter()
        {
            engineWaiter.Join();
            engineWaiter = null;
            return engineWaiterWokeGCSafe;
        }

        public static int Identity(int value)
        {
            return value;
        }

        public static object MakeGarbage(int count)
        {
            object last = null;
            for (int i = 0; i < count; ++i)
                last = new object[4];
            return last;
        }
    }

    public class BaseScript
    {
        public void Update() {}
        public static void Reset() {}
        public void Move(int steps) {}
    }

    public class DerivedScript : BaseScript {}

    public abstract class AbstractScript {}

    public class Outer
    {
        public class Inner {}
    }

    public class Listed : IDisposable
    {
        public int first;
        public string second;
        public void Dispose() {}
        public class NestedOne {}
        public class NestedTwo {}
    }

    public class GenericAndPlain
    {
        public void Run<T>() {}
        public void Run() {}
    }
}
