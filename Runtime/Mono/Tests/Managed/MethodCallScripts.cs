// Methods the engine's prepared calls reach: every argument kind, each result form, instance and
// value-type targets, and methods that throw.
using System;
using QueltEngine;
using System.Runtime.InteropServices;

namespace QueltTests
{
    public static class CallTargets
    {
        public static string Describe(bool flag, int number, float single, double wide, string text, long big, ulong huge, BaseScript script)
        {
            // Floating-point text needs the runtime's native helpers, which the test folder lacks.
            return flag + " " + number + " " + (int)(single * 4) + "/4 " + (int)(wide * 4) + "/4 " + (text ?? "null") + " " + big + " "
                + huge + " " + (script == null ? "null" : script.GetType().Name);
        }

        public static bool ThrowingCheck()
        {
            throw new InvalidOperationException("the check failed");
        }

        public static int ThrowingCount()
        {
            throw new InvalidOperationException("the count failed");
        }

        public static string ThrowingName()
        {
            throw new InvalidOperationException("the name failed");
        }

        public static bool IsTrue(bool value) { return value; }
        public static float Half(float value) { return value / 2; }
        public static int Square(int value) { return value * value; }
        public static string Greet(string name) { return "hello " + name; }
        public static int Take(BaseScript script) { return 1; }
    }

    public class Counter
    {
        public int total;
        public int Add(int amount) { total += amount; return total; }
    }

    public struct Span
    {
        public int from;
        public int to;
        public int Length() { return to - from; }
    }

    public class ThrowingConstruction
    {
        public ThrowingConstruction() { throw new InvalidOperationException("construction failed"); }
    }

    [DefaultExecutionOrder(-40)]
    public class EarlyScript {}
}

namespace QueltTests
{
    // A script class named like an engine class: it is still a script.
    public class Transform : QueltEngine.MonoBehaviour {}

    public class Companion
    {
        internal IntPtr m_Record;
    }
}

namespace QueltTests
{
    public class GrandchildScript : DerivedScript {}

    public class GenericBase<T> : BaseScript {}

    public class ClosedChild : GenericBase<int> {}

    public enum Shade : byte { Light, Dark }

    public class HoldsCollections
    {
        public System.Collections.Generic.Dictionary<string, int> map;
        public System.Collections.Hashtable table;
        public System.Collections.Generic.List<int> numbers;
        public Shade shade;
    }
}

namespace QueltTests
{
    // What the heap walk follows: a chain of nodes carrying companions, and one kept by a static.
    public class Node
    {
        public Node next;
        public Companion payload;

        public static Node BuildChain(int count)
        {
            Node head = null;
            for (int i = 0; i < count; ++i)
                head = new Node { next = head, payload = new Companion() };
            return head;
        }
    }

    public static class StaticHolder
    {
        public static Companion kept = new Companion();
        public static void Touch() { kept.ToString(); }
    }
}

namespace QueltTests
{
    // Delegates the engine holds and calls with two texts and a flag.
    public static class DelegateTargets
    {
        public static string last;

        public static Action<string, bool, string> Recorder()
        {
            return (first, flag, second) => { last = first + "|" + flag + "|" + second; };
        }

        public static Action<string, bool, string> Thrower()
        {
            return (first, flag, second) => { throw new InvalidOperationException("the delegate failed"); };
        }

        public static string Last() { return last; }
    }
}

namespace QueltTests
{
    // Arrays for the liveness walk: numbers and plain structs hold nothing to follow; a struct
    // with a reference and an array of objects do.
    public class ArrayHolder
    {
        public struct Flat { public int count; public double weight; }
        public struct Carrier { public int count; public Companion payload; }

        public byte[] bytes = new byte[4 << 20];
        public Flat[] flats = new Flat[100000];
        public Carrier[] carriers = new Carrier[] { new Carrier { payload = new Companion() } };
        public object[] objects = new object[] { new Companion() };

        public static ArrayHolder Build() { return new ArrayHolder(); }
    }
}
