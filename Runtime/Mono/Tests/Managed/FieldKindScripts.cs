// A script class with a field of every serialized kind (primitives, strings, the engine's value
// structs, arrays and lists of them, a fixed-size buffer, nested serializable structs and classes,
// collections of those, serialization callbacks) and fields that must never be serialized. The
// field serialization tests fill one, write it, read it back into a fresh instance and compare.
using System;
using System.Collections.Generic;
using QueltEngine;

namespace QueltTests
{
    public enum FieldKindByteEnum : byte { None = 0, Some = 7, Many = 200 }

    [Serializable]
    public struct FieldKindPoint
    {
        public int index;
        public float weight;
        public Vector2 offset;
    }

    [Serializable]
    public unsafe struct FieldKindBuffer
    {
        public int before;
        public fixed int values[4];
        public fixed byte bytes[3];

        public int GetValue(int i) { fixed (int* p = values) return p[i]; }
        public void SetValue(int i, int value) { fixed (int* p = values) p[i] = value; }
        public byte GetByte(int i) { fixed (byte* p = bytes) return p[i]; }
        public void SetByte(int i, byte value) { fixed (byte* p = bytes) p[i] = value; }
    }

    [Serializable]
    public class FieldKindNested : ISerializationCallbackReceiver
    {
        public int value;
        public string label;
        public int[] numbers;
        public FieldKindPoint point;
        [NonSerialized] public int beforeCalls;
        [NonSerialized] public int afterCalls;

        public void OnBeforeSerialize() { ++beforeCalls; }
        public void OnAfterDeserialize() { ++afterCalls; }
    }

    public class FieldKindScript : ScriptableObject, ISerializationCallbackReceiver
    {
        public int int32Field;
        public bool booleanField;
        public float singleField;
        public string stringField;
        public Vector3 vector3Field;
        public Vector3Int vector3IntField;
        public Vector2 vector2Field;
        public Vector2Int vector2IntField;
        public Quaternion quaternionField;
        public Color colorField;
        public Bounds boundsField;
        public BoundsInt boundsIntField;
        public byte byteField;
        public short int16Field;
        public long int64Field;
        public char charField;
        public Vector4 vector4Field;
        public Rect rectField;
        public RectInt rectIntField;
        public Matrix4x4 matrixField;
        public Color32 color32Field;
        public LayerMask layerMaskField;
        public PropertyName propertyNameField;
        public sbyte sByteField;
        public ushort uInt16Field;
        public uint uInt32Field;
        public ulong uInt64Field;
        public double doubleField;
        public FieldKindByteEnum enumField;
        [SerializeField] private int privateSerialized;

        public int[] int32Array;
        public bool[] booleanArray;
        public short[] int16Array;
        public double[] doubleArray;
        public string[] stringArray;
        public Vector3[] vector3Array;
        public Matrix4x4[] matrixArray;
        public PropertyName[] propertyNameArray;
        public Color32[] color32Array;
        public List<float> singleList;
        public List<string> stringList;
        public List<Bounds> boundsList;
        public int[] emptyArray;

        public FieldKindBuffer buffer;
        public FieldKindPoint point;
        public FieldKindNested nested;
        public FieldKindPoint[] pointArray;
        public List<FieldKindNested> nestedList;

        // Never serialized.
        public static int staticField;
        public const int constantField = 5;
        public readonly int readOnlyField;
        [NonSerialized] public int nonSerializedField;
        private int privateField;
        public Action delegateField;
        [NonSerialized] public int beforeCalls;
        [NonSerialized] public int afterCalls;

        public void OnBeforeSerialize() { ++beforeCalls; }
        public void OnAfterDeserialize() { ++afterCalls; }

        public int PrivateSerialized { get { return privateSerialized; } }
        public int PrivateField { get { return privateField; } }

        // Distinct values in every serialized field, and in the fields that are not.
        public static void Fill(FieldKindScript s)
        {
            s.int32Field = -123456;
            s.booleanField = true;
            s.singleField = 1.25f;
            s.stringField = "h\u00e9llo, field";
            s.vector3Field = new Vector3(1, 2, 3);
            s.vector3IntField = new Vector3Int(-4, 5, -6);
            s.vector2Field = new Vector2(7.5f, 8.5f);
            s.vector2IntField = new Vector2Int(9, -10);
            s.quaternionField = new Quaternion(0.1f, 0.2f, 0.3f, 0.9f);
            s.colorField = new Color(0.25f, 0.5f, 0.75f, 1);
            s.boundsField = new Bounds(new Vector3(1, 1, 1), new Vector3(4, 6, 8)); // size: extents 2, 3, 4
            s.boundsIntField = new BoundsInt(new Vector3Int(1, 2, 3), new Vector3Int(4, 5, 6));
            s.byteField = 250;
            s.int16Field = -31000;
            s.int64Field = -9000000000L;
            s.charField = '\u20ac';
            s.vector4Field = new Vector4(1, -1, 2, -2);
            s.rectField = new Rect(10, 20, 30, 40);
            s.rectIntField = new RectInt(-1, -2, 3, 4);
            s.matrixField.m00 = 1; s.matrixField.m10 = 2; s.matrixField.m01 = 3; s.matrixField.m33 = 16;
            s.color32Field = new Color32(1, 2, 3, 4);
            s.layerMaskField.value = 0x70000021;
            s.propertyNameField = new PropertyName(4242);
            s.sByteField = -100;
            s.uInt16Field = 65000;
            s.uInt32Field = 4000000000u;
            s.uInt64Field = 18000000000000000000ul;
            s.doubleField = Math.PI;
            s.enumField = FieldKindByteEnum.Many;
            s.privateSerialized = 77;

            s.int32Array = new int[] { 3, 1, 4, 1, 5 };
            s.booleanArray = new bool[] { true, false, true, true, false };
            s.int16Array = new short[] { -1, 2, -3 };
            s.doubleArray = new double[] { 0.5, -0.25 };
            s.stringArray = new string[] { "one", "", "three" };
            s.vector3Array = new Vector3[] { new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
            Matrix4x4 m = new Matrix4x4();
            m.m23 = 7; m.m32 = 8;
            s.matrixArray = new Matrix4x4[] { m, new Matrix4x4() };
            s.propertyNameArray = new PropertyName[] { new PropertyName(1), new PropertyName(2) };
            s.color32Array = new Color32[] { new Color32(9, 8, 7, 6) };
            s.singleList = new List<float> { 1.5f, 2.5f, 3.5f };
            s.stringList = new List<string> { "alpha", "beta" };
            s.boundsList = new List<Bounds> { new Bounds(new Vector3(5, 6, 7), new Vector3(1, 1, 1)) };
            s.emptyArray = new int[0];

            s.buffer.before = 11;
            for (int i = 0; i < 4; ++i)
                s.buffer.SetValue(i, 100 + i);
            for (int i = 0; i < 3; ++i)
                s.buffer.SetByte(i, (byte)(200 + i));
            s.point.index = 5;
            s.point.weight = 0.5f;
            s.point.offset = new Vector2(-1, -2);
            s.nested = new FieldKindNested();
            s.nested.value = 99;
            s.nested.label = "inner";
            s.nested.numbers = new int[] { 8, 9 };
            s.nested.point.index = 6;
            s.pointArray = new FieldKindPoint[3];
            for (int i = 0; i < 3; ++i)
            {
                s.pointArray[i].index = 20 + i;
                s.pointArray[i].weight = i * 0.25f;
            }
            s.nestedList = new List<FieldKindNested>();
            for (int i = 0; i < 2; ++i)
            {
                FieldKindNested n = new FieldKindNested();
                n.value = 30 + i;
                n.label = "item" + i;
                n.numbers = new int[i];
                s.nestedList.Add(n);
            }

            staticField = 1;
            s.nonSerializedField = 2;
            s.privateField = 3;
            s.delegateField = () => {};
        }

        static string Same<T>(string name, T a, T b)
        {
            return object.Equals(a, b) ? "" : name + ": " + a + " != " + b + "\n";
        }

        static string SameArray<T>(string name, IList<T> a, IList<T> b)
        {
            if (a == null || b == null)
                return a == b ? "" : name + ": one is null\n";
            if (a.Count != b.Count)
                return name + ": count " + a.Count + " != " + b.Count + "\n";
            string text = "";
            for (int i = 0; i < a.Count; ++i)
                text += Same(name + "[" + i + "]", a[i], b[i]);
            return text;
        }

        static string SameNested(string name, FieldKindNested a, FieldKindNested b)
        {
            if (a == null || b == null)
                return a == b ? "" : name + ": one is null\n";
            return Same(name + ".value", a.value, b.value) + Same(name + ".label", a.label, b.label)
                + SameArray(name + ".numbers", a.numbers, b.numbers) + Same(name + ".point", a.point, b.point);
        }

        // "" when every serialized field of the two objects is equal; else one line per difference.
        public static string Differences(FieldKindScript a, FieldKindScript b)
        {
            string d = Same("int32Field", a.int32Field, b.int32Field) + Same("booleanField", a.booleanField, b.booleanField)
                + Same("singleField", a.singleField, b.singleField) + Same("stringField", a.stringField, b.stringField)
                + Same("vector3Field", a.vector3Field, b.vector3Field) + Same("vector3IntField", a.vector3IntField, b.vector3IntField)
                + Same("vector2Field", a.vector2Field, b.vector2Field) + Same("vector2IntField", a.vector2IntField, b.vector2IntField)
                + Same("quaternionField", a.quaternionField, b.quaternionField) + Same("colorField", a.colorField, b.colorField)
                + Same("boundsField", a.boundsField, b.boundsField) + Same("boundsIntField", a.boundsIntField, b.boundsIntField)
                + Same("byteField", a.byteField, b.byteField) + Same("int16Field", a.int16Field, b.int16Field)
                + Same("int64Field", a.int64Field, b.int64Field) + Same("charField", a.charField, b.charField)
                + Same("vector4Field", a.vector4Field, b.vector4Field) + Same("rectField", a.rectField, b.rectField)
                + Same("rectIntField", a.rectIntField, b.rectIntField) + Same("matrixField", a.matrixField, b.matrixField)
                + Same("color32Field", a.color32Field, b.color32Field) + Same("layerMaskField", a.layerMaskField, b.layerMaskField)
                + Same("propertyNameField", a.propertyNameField, b.propertyNameField) + Same("sByteField", a.sByteField, b.sByteField)
                + Same("uInt16Field", a.uInt16Field, b.uInt16Field) + Same("uInt32Field", a.uInt32Field, b.uInt32Field)
                + Same("uInt64Field", a.uInt64Field, b.uInt64Field) + Same("doubleField", a.doubleField, b.doubleField)
                + Same("enumField", a.enumField, b.enumField) + Same("privateSerialized", a.privateSerialized, b.privateSerialized);
            d += SameArray("int32Array", a.int32Array, b.int32Array) + SameArray("booleanArray", a.booleanArray, b.booleanArray)
                + SameArray("int16Array", a.int16Array, b.int16Array) + SameArray("doubleArray", a.doubleArray, b.doubleArray)
                + SameArray("stringArray", a.stringArray, b.stringArray) + SameArray("vector3Array", a.vector3Array, b.vector3Array)
                + SameArray("matrixArray", a.matrixArray, b.matrixArray)
                + SameArray("propertyNameArray", a.propertyNameArray, b.propertyNameArray)
                + SameArray("color32Array", a.color32Array, b.color32Array) + SameArray("singleList", a.singleList, b.singleList)
                + SameArray("stringList", a.stringList, b.stringList) + SameArray("boundsList", a.boundsList, b.boundsList)
                + SameArray("emptyArray", a.emptyArray, b.emptyArray);
            d += Same("buffer.before", a.buffer.before, b.buffer.before);
            for (int i = 0; i < 4; ++i)
                d += Same("buffer.values[" + i + "]", a.buffer.GetValue(i), b.buffer.GetValue(i));
            for (int i = 0; i < 3; ++i)
                d += Same("buffer.bytes[" + i + "]", a.buffer.GetByte(i), b.buffer.GetByte(i));
            d += Same("point", a.point, b.point) + SameNested("nested", a.nested, b.nested)
                + SameArray("pointArray", a.pointArray, b.pointArray);
            if (a.nestedList == null || b.nestedList == null || a.nestedList.Count != b.nestedList.Count)
                d += "nestedList: shape differs\n";
            else
                for (int i = 0; i < a.nestedList.Count; ++i)
                    d += SameNested("nestedList[" + i + "]", a.nestedList[i], b.nestedList[i]);
            return d;
        }

        // The callback counts of the object and of every nested object, as "object nested list0 list1".
        public static string CallbackCounts(FieldKindScript s)
        {
            string text = s.beforeCalls + "/" + s.afterCalls;
            text += " " + (s.nested != null ? s.nested.beforeCalls + "/" + s.nested.afterCalls : "null");
            if (s.nestedList != null)
                foreach (FieldKindNested n in s.nestedList)
                    text += " " + n.beforeCalls + "/" + n.afterCalls;
            return text;
        }

        // The fields that are never serialized, as "static nonSerialized private delegate".
        public static string UnserializedFields(FieldKindScript s)
        {
            return staticField + " " + s.nonSerializedField + " " + s.privateField + " " + (s.delegateField != null ? "set" : "null");
        }

        public static void ResetStatic() { staticField = 0; }
    }

    // Fields of the engine-backed classes, alone and in collections, then a plain field after them.
    public class EngineValueFieldScript : ScriptableObject
    {
        public AnimationCurve curve;
        public Gradient gradient;
        public AnimationCurve[] curveArray;
        public List<Gradient> gradientList;
        public int after;

        // Collections of new objects (the engine fills their values); the array's last slot is null.
        public static void MakeCollections(EngineValueFieldScript s)
        {
            s.curveArray = new AnimationCurve[] { new AnimationCurve(), null };
            s.gradientList = new List<Gradient> { new Gradient(), new Gradient() };
        }

        public static int Counts(EngineValueFieldScript s)
        {
            return (s.curveArray != null ? s.curveArray.Length : -1) * 10 + (s.gradientList != null ? s.gradientList.Count : -1);
        }
    }

    // RectOffset fields, alone and in collections, then a plain field after them.
    public class RectOffsetFieldScript : ScriptableObject
    {
        public RectOffset offset;
        public RectOffset[] offsetArray;
        public List<RectOffset> offsetList;
        public int after;

        public static void Fill(RectOffsetFieldScript s)
        {
            s.offset = new RectOffset();
            s.offset.left = 1;
            s.offset.right = -2;
            s.offset.top = 3;
            s.offset.bottom = 2147483647;
            s.offsetArray = new RectOffset[] { new RectOffset(), null };
            s.offsetArray[0].top = 7;
            s.offsetList = new List<RectOffset> { new RectOffset() };
            s.offsetList[0].bottom = -9;
            s.after = 4321;
        }

        // The values the script sees through the offsets' own properties, joined.
        public static string Describe(RectOffsetFieldScript s)
        {
            return Sides(s.offset) + "|" + (s.offsetArray == null ? "null" : s.offsetArray.Length + ":" + Sides(s.offsetArray[0]) + "," + Sides(s.offsetArray[1]))
                + "|" + (s.offsetList == null ? "null" : s.offsetList.Count + ":" + Sides(s.offsetList[0])) + "|" + s.after;
        }

        static string Sides(RectOffset o)
        {
            return o == null ? "null" : o.left + " " + o.right + " " + o.top + " " + o.bottom;
        }
    }

    // A serializable class without fields: its elements store nothing.
    [Serializable]
    public class FieldKindEmpty
    {
    }

    // A list of elements that store nothing, longer than the bytes stored after its count, then a
    // field that must still be read.
    public class FieldKindEmptyListScript : ScriptableObject
    {
        public List<FieldKindEmpty> empties;
        public int after;

        public static void Fill(FieldKindEmptyListScript s)
        {
            s.empties = new List<FieldKindEmpty>();
            for (int i = 0; i < 40; ++i)
                s.empties.Add(new FieldKindEmpty());
            s.after = 1234;
        }

        public static string Describe(FieldKindEmptyListScript s)
        {
            return (s.empties != null ? s.empties.Count.ToString() : "null") + " " + s.after;
        }
    }

    // Eight fields of mixed kinds, read ten thousand at a time by the field read benchmark beside a
    // native class of the same fields.
    public class FieldReadBenchScript : ScriptableObject
    {
        public int count;
        public float speed;
        public bool enabled;
        public string label;
        public Vector3 position;
        public Color tint;
        public int[] values;
        public double weight;
    }
}
