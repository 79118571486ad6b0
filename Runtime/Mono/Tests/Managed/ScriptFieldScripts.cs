// Script classes whose serialized fields the script-field tests build, write, read, describe and
// remap: the selection rules, nested classes and structs, collections of them, engine-object
// references, serialization callbacks and a composition deeper than the serialization depth.
// Fields the scripts never assign are read by the engine only.
#pragma warning disable 0649, 0414, 0067
using System;
using System.Collections.Generic;
using QueltEngine;

namespace QueltTests
{
    public delegate void FieldDelegate();

    public abstract class FieldAbstract { public int value; }

    public interface IFieldInterface {}

    [Serializable]
    public class FieldPlainSelf
    {
        public int value;
        public FieldPlainSelf self;
    }

    public class FieldSelectionBase : MonoBehaviour
    {
        public int baseKept;
        [SerializeField] private int basePrivateKept;
        private int basePrivateDropped;
        public int BaseDropped() { return basePrivateDropped + basePrivateKept; }
    }

    [SerializePrivateVariables]
    public class FieldSelectionPrivateBase : FieldSelectionBase
    {
        private int middlePrivateKept;
        public int MiddleValue() { return middlePrivateKept; }
    }

    // Field order: the most distant ancestor's first, then the class's own.
    public class FieldSelection : FieldSelectionPrivateBase
    {
        public int kept;
        [SerializeField] private int privateKept;
        private int privateDropped;
        public static int staticDropped;
        public const int constantDropped = 3;
        public readonly int readonlyDropped = 4;
        [NonSerialized] public int notSerializedDropped;
        public FieldDelegate delegateDropped;
        public event FieldDelegate eventDropped;
        public FieldSelection selfReference;
        public FieldPlainSelf plain;
        public Dictionary<int, int> dictionaryDropped;
        public System.Collections.ObjectModel.Collection<int> genericDropped;
        public DateTime dateDropped;
        public FieldAbstract abstractDropped;
        public IFieldInterface interfaceDropped;
        public int Private() { return privateKept + privateDropped + (eventDropped != null ? 1 : 0); }
    }

    public enum FieldLongEnum : long { One = 1 }

    public enum FieldIntEnum { One = 1 }

    // An enum over a 64-bit integer cannot be stored; one over Int32 travels as its integer.
    public class FieldEnums : MonoBehaviour
    {
        public FieldLongEnum wide;
        public FieldIntEnum narrow;
    }

    public class FieldTarget : MonoBehaviour
    {
        public int marker;
        public void Mark(int value) { marker = value; }
    }

    public class FieldOtherTarget : MonoBehaviour {}

    public class FieldDerivedTarget : FieldTarget {}

    [Serializable]
    public struct FieldPoint
    {
        public int x;
        public int y;
    }

    [Serializable]
    public class FieldLink
    {
        public int weight;
        public FieldTarget target;
    }

    [Serializable]
    public class FieldCounted : ISerializationCallbackReceiver
    {
        public int value;
        [NonSerialized] public int before;
        [NonSerialized] public int after;
        public void OnBeforeSerialize() { ++before; }
        public void OnAfterDeserialize() { ++after; }
    }

    [Serializable]
    public class FieldNumbersOnly
    {
        public int a;
        public FieldPoint point;
    }

    // Every field kind of the framework itself; the builtin values are numbers.
    public class FieldComposite : MonoBehaviour, ISerializationCallbackReceiver
    {
        public int number;
        public FieldPoint point;
        public FieldLink link;
        public FieldPoint[] points;
        public List<FieldLink> links;
        public FieldTarget target;
        public FieldTarget[] targets;
        public List<FieldTarget> targetList;
        public FieldCounted counted;
        public FieldCounted[] countedArray;
        public int[] numbers;
        public List<int> numberList;
        public int trailing;
        [NonSerialized] public int before;
        [NonSerialized] public int after;
        public void OnBeforeSerialize() { ++before; }
        public void OnAfterDeserialize() { ++after; }

        public void Fill(FieldTarget t)
        {
            t.marker = 42;
            number = 7;
            point = new FieldPoint { x = 1, y = 2 };
            link = new FieldLink { weight = 3, target = t };
            points = new[] { new FieldPoint { x = 4, y = 5 }, new FieldPoint { x = 6, y = 7 } };
            links = new List<FieldLink> { new FieldLink { weight = 8, target = t }, new FieldLink { weight = 9 } };
            target = t;
            targets = new[] { t, null, t };
            targetList = new List<FieldTarget> { t };
            counted = new FieldCounted { value = 10 };
            countedArray = new[] { new FieldCounted { value = 11 }, new FieldCounted { value = 12 } };
            numbers = new[] { 1, 2, 3 };
            numberList = new List<int> { 4, 5 };
            trailing = 99;
        }

        static string Name(FieldTarget t) { return (object)t == null ? "null" : "t" + t.marker; }

        static string Counted(FieldCounted c) { return c == null ? "null" : c.value + "/" + c.before + "/" + c.after; }

        public void Log()
        {
            var text = new System.Text.StringBuilder();
            text.Append("number=" + number + " point=" + point.x + "," + point.y);
            text.Append(" link=" + (link == null ? "null" : link.weight + ":" + Name(link.target)));
            text.Append(" points=" + (points == null ? "null" : points.Length.ToString()));
            if (points != null) foreach (var p in points) text.Append("(" + p.x + "," + p.y + ")");
            text.Append(" links=" + (links == null ? "null" : links.Count.ToString()));
            if (links != null) foreach (var l in links) text.Append("(" + (l == null ? "null" : l.weight + ":" + Name(l.target)) + ")");
            text.Append(" target=" + Name(target));
            text.Append(" targets=" + (targets == null ? "null" : targets.Length.ToString()));
            if (targets != null) foreach (var t in targets) text.Append("(" + Name(t) + ")");
            text.Append(" targetList=" + (targetList == null ? "null" : targetList.Count.ToString()));
            if (targetList != null) foreach (var t in targetList) text.Append("(" + Name(t) + ")");
            text.Append(" counted=" + Counted(counted));
            text.Append(" countedArray=" + (countedArray == null ? "null" : countedArray.Length.ToString()));
            if (countedArray != null) foreach (var c in countedArray) text.Append("(" + Counted(c) + ")");
            text.Append(" numbers=" + (numbers == null ? "null" : string.Join(",", numbers)));
            text.Append(" numberList=" + (numberList == null ? "null" : string.Join(",", numberList)));
            text.Append(" trailing=" + trailing + " callbacks=" + before + "/" + after);
            BehaviourLog.Add(text.ToString());
        }
    }

    // A reference field and an array of them, for stored references of other classes.
    public class FieldReferenceHolder : MonoBehaviour
    {
        public FieldTarget target;
        public FieldTarget[] targets;

        public void Log()
        {
            var text = "target=" + ((object)target == null ? "null" : "set") + " targets=" + (targets == null ? "null" : targets.Length.ToString());
            if (targets != null) foreach (var t in targets) text += "(" + ((object)t == null ? "null" : "set") + ")";
            BehaviourLog.Add(text);
        }

        // An array of a derived class is a FieldTarget[] too (arrays of classes are covariant).
        public void PrepareDerived() { targets = new FieldDerivedTarget[2]; }

        public void LogArrayClass() { BehaviourLog.Add(targets == null ? "null" : targets.GetType().Name); }
    }

    [Serializable]
    public class FieldNamedItem { public string label; }

    // An array of nested classes whose elements the tests see as made or not.
    public class FieldNamedList : MonoBehaviour
    {
        public FieldNamedItem[] items;

        public void Log()
        {
            var text = "items=" + (items == null ? "null" : items.Length.ToString());
            if (items != null) foreach (var i in items) text += "(" + (i == null ? "null" : i.label ?? "") + ")";
            BehaviourLog.Add(text);
        }
    }

    // Fixed-size buffers inside the elements of an array and of a list.
    public class FieldBufferHolder : MonoBehaviour
    {
        public FieldKindBuffer[] buffers;
        public List<FieldKindBuffer> bufferList;
    }

    // A list whose capacity and count the tests look at.
    public class FieldListHolder : MonoBehaviour
    {
        public List<int> values;

        public void Prepare()
        {
            values = new List<int>(8);
            values.Add(1); values.Add(2); values.Add(3);
        }

        public void Log()
        {
            BehaviourLog.Add(values == null ? "null" : values.Count + "/" + values.Capacity + ":" + string.Join(",", values));
        }
    }

    // Only numbers and a nested class of numbers: nothing for the reference remap to visit.
    public class FieldNumbers : MonoBehaviour
    {
        public int a;
        public FieldNumbersOnly nested;
        public int[] list;
    }

    [Serializable] public class FieldDepth9 { public int leaf; }
    [Serializable] public class FieldDepth8 { public int leaf; public FieldDepth9 next; public int[] array; public List<int> list; }
    [Serializable] public class FieldDepth7 { public FieldDepth8 next; }
    [Serializable] public class FieldDepth6 { public FieldDepth7 next; }
    [Serializable] public class FieldDepth5 { public FieldDepth6 next; }
    [Serializable] public class FieldDepth4 { public FieldDepth5 next; }
    [Serializable] public class FieldDepth3 { public FieldDepth4 next; }
    [Serializable] public class FieldDepth2 { public FieldDepth3 next; }
    [Serializable] public class FieldDepth1 { public FieldDepth2 next; public int leaf; public List<int> list; }

    public class FieldDeep : MonoBehaviour
    {
        public FieldDepth1 first;
    }

    public class FieldTargetWithAVeryLongNameThatRunsPastAnyFixedNameBufferBecauseItIsLongerThanOneHundredAndThirtySixCharactersInTotalLengthOfItsOwnName : MonoBehaviour {}

    public class FieldLongReference : MonoBehaviour
    {
        public FieldTargetWithAVeryLongNameThatRunsPastAnyFixedNameBufferBecauseItIsLongerThanOneHundredAndThirtySixCharactersInTotalLengthOfItsOwnName target;
    }

    // Values of the three common kinds and a reference to another of its kind.
    public class FieldKeptValues : MonoBehaviour
    {
        public int number;
        public string label;
        public GameObject owner;
        public FieldKeptValues peer;
        public void Fill(FieldKeptValues other)
        {
            number = other == null ? 8 : 7;
            label = other == null ? "eight" : "seven";
            owner = gameObject;
            peer = other;
        }

        public void Log()
        {
            BehaviourLog.Add("number=" + number + " label=" + (label ?? "null") + " owner=" + ((object)owner == null ? "null" : "set")
                + " peer=" + ((object)peer == null ? "null" : peer.number.ToString()));
        }
    }

    // An earlier layout of FieldKeptValues: the number was a short, a field since dropped sits
    // before the label, and the fields come in another order.
    public class FieldKeptValuesEarlier : MonoBehaviour
    {
        public short number;
        public float dropped;
        public FieldKeptValuesEarlier peer;
        public string label;
        public GameObject owner;
        public void Fill(FieldKeptValuesEarlier other)
        {
            number = (short)(other == null ? 8 : 7);
            dropped = 2.5f;
            label = other == null ? "eight" : "seven";
            owner = gameObject;
            peer = other;
        }
    }
}
