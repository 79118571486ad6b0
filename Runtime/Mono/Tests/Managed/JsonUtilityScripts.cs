// The JSON utility's cases as the scripts meet them: each case runs one call and answers its
// outcome as text ("null", the result, or the exception's class and message), so that a table of
// cases on the native side can hold the exact texts.
using System;
using System.Collections.Generic;
using QueltEngine;

namespace QueltTests
{
    public class JsonPlain
    {
        public int a = 1;
        public float b = 0.5f;
    }

    public class JsonNoFields
    {
        [NonSerialized] public int ignored = 3;
    }

    public abstract class JsonAbstract
    {
        public int a;
    }

    public struct JsonPoint
    {
        public int x;
        public int y;
    }

    public class JsonCallbackLog : ISerializationCallbackReceiver
    {
        public int value;
        [NonSerialized] public string log = "";
        public void OnBeforeSerialize() { log += "before(" + value + ")"; }
        public void OnAfterDeserialize() { log += "after(" + value + ")"; }
    }

    public enum JsonWideEnum : long { One = 1 }

    public class JsonWideEnumHolder
    {
        public int before = 2;
        public JsonWideEnum wide = JsonWideEnum.One;
    }

    public class JsonThrowingConstructor
    {
        public int a = 5;
        public JsonThrowingConstructor() { throw new InvalidOperationException("constructor"); }
    }

    public class JsonAsset : ScriptableObject
    {
        public int a = 3;
    }

    public static class JsonUtilityCases
    {
        static string Outcome(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (ArgumentNullException e)
            {
                return "ArgumentNullException " + e.ParamName;
            }
            catch (ArgumentException e)
            {
                return "ArgumentException " + e.Message;
            }
        }

        static string Described(object result)
        {
            return result == null ? "null" : result.GetType().Name;
        }

        static string Plain(JsonPlain p)
        {
            return p == null ? "null" : p.a + " " + p.b;
        }

        public static string Run(string name)
        {
            switch (name)
            {
            case "ToJson null": return Outcome(() => JsonUtility.ToJson(null) == "" ? "empty" : "not empty");
            case "ToJson plain": return Outcome(() => JsonUtility.ToJson(new JsonPlain()));
            case "ToJson plain pretty": return Outcome(() => JsonUtility.ToJson(new JsonPlain(), true));
            case "ToJson struct": return Outcome(() => JsonUtility.ToJson(new JsonPoint { x = 1, y = -2 }));
            case "ToJson no fields": return Outcome(() => JsonUtility.ToJson(new JsonNoFields()));
            case "ToJson engine object": return Outcome(() => JsonUtility.ToJson(new GameObject("probe")));
            case "ToJson script asset": return Outcome(() => JsonUtility.ToJson(ScriptableObject.CreateInstance<JsonAsset>()));
            case "FromJson empty, null type": return Outcome(() => Described(JsonUtility.FromJson("", null)));
            case "FromJson null": return Outcome(() => Described(JsonUtility.FromJson(null, typeof(JsonPlain))));
            case "FromJson null type": return Outcome(() => Described(JsonUtility.FromJson("{}", null)));
            case "FromJson abstract": return Outcome(() => Described(JsonUtility.FromJson("{}", typeof(JsonAbstract))));
            case "FromJson engine class": return Outcome(() => Described(JsonUtility.FromJson("{}", typeof(GameObject))));
            case "FromJson script asset": return Outcome(() => Described(JsonUtility.FromJson("{}", typeof(JsonAsset))));
            case "FromJson array": return Outcome(() => Described(JsonUtility.FromJson("[1]", typeof(JsonPlain))));
            case "FromJson number": return Outcome(() => Described(JsonUtility.FromJson("12", typeof(JsonPlain))));
            case "FromJson empty object": return Outcome(() => Plain(JsonUtility.FromJson<JsonPlain>("{}")));
            case "FromJson some fields": return Outcome(() => Plain(JsonUtility.FromJson<JsonPlain>("{\"b\":2.5,\"c\":9}")));
            case "FromJson struct": return Outcome(() => { JsonPoint p = JsonUtility.FromJson<JsonPoint>("{\"y\":7}"); return p.x + " " + p.y; });
            case "FromJson throwing constructor":
                return Outcome(() => { var t = JsonUtility.FromJson<JsonThrowingConstructor>("{\"a\":8}"); return t == null ? "null" : "" + t.a; });
            case "FromJsonOverwrite null object": return Outcome(() => { JsonUtility.FromJsonOverwrite("{}", null); return "done"; });
            case "FromJsonOverwrite empty": return Outcome(() => { JsonUtility.FromJsonOverwrite("", null); return "done"; });
            case "FromJsonOverwrite engine object":
                return Outcome(() => { JsonUtility.FromJsonOverwrite("{}", new GameObject("probe")); return "done"; });
            case "FromJsonOverwrite some fields":
                return Outcome(() => { var p = new JsonPlain { a = 4 }; JsonUtility.FromJsonOverwrite("{\"b\":1.5}", p); return Plain(p); });
            case "FromJsonOverwrite bad text keeps the object":
                return Outcome(() =>
                {
                    var p = new JsonPlain { a = 4 };
                    string outcome = Outcome(() => { JsonUtility.FromJsonOverwrite("{\"a\":5,", p); return "done"; });
                    return outcome + " / " + Plain(p);
                });
            case "FromJsonOverwrite script asset":
                return Outcome(() => { var s = ScriptableObject.CreateInstance<JsonAsset>(); JsonUtility.FromJsonOverwrite("{\"a\":11}", s); return "" + s.a; });
            case "callbacks":
                return Outcome(() =>
                {
                    var c = new JsonCallbackLog { value = 4 };
                    string text = JsonUtility.ToJson(c);
                    var d = JsonUtility.FromJson<JsonCallbackLog>("{\"value\":7}");
                    var e = new JsonCallbackLog { value = 1 };
                    JsonUtility.FromJsonOverwrite("{\"value\":9}", e);
                    return text + " " + c.log + " " + d.log + " " + e.log;
                });
            case "wide enum": return Outcome(() => JsonUtility.ToJson(new JsonWideEnumHolder()));
            default: return "no case " + name;
            }
        }

        static readonly Type[] s_FuzzTypes = { typeof(FieldKindScript), typeof(FieldKindNested), typeof(JsonReferenceHolder),
            typeof(JsonCallbackLog), typeof(JsonPoint), typeof(JsonRandomExtras) };

        // The fuzz target's read: a new object of type `which` read from the text, or one made and
        // filled first and then overwritten; null when the call refuses the text with its exception.
        public static object FuzzRead(string json, int which, bool overwrite)
        {
            Type type = s_FuzzTypes[which % s_FuzzTypes.Length];
            try
            {
                // A script asset is only ever overwritten.
                if (!overwrite && !typeof(ScriptableObject).IsAssignableFrom(type))
                    return JsonUtility.FromJson(json, type);
                object target = Activator.CreateInstance(type);
                FieldKindScript script = target as FieldKindScript;
                if (script != null)
                    FieldKindScript.Fill(script);
                JsonRandomExtras extras = target as JsonRandomExtras;
                if (extras != null)
                    JsonRandomExtras.Fill(extras, 1, null, null);
                JsonUtility.FromJsonOverwrite(json, target);
                return target;
            }
            catch (ArgumentException)
            {
                return null;
            }
        }

        // A new plain object read from the text.
        public static string FromJsonText(string json)
        {
            return Outcome(() => Described(JsonUtility.FromJson(json, typeof(JsonPlain))));
        }
    }

    // The every-kind class filled from a seed: any bit pattern of the scalars but NaN (whose
    // payload JSON does not keep), texts of quotes, escapes, controls and characters beyond ASCII
    // (no NUL, no lone surrogate), arrays and lists of random lengths, nested objects. No field is
    // left null: JSON writes a null array or text as an empty one and a null object as a new one.
    public static class JsonRandomFill
    {
        const string Characters = "aZ09 \"\\/\b\f\n\r\t\u0001\u001f\u007f\u00e9\u20ac\u4e2d\uffff";

        static float Single(System.Random r)
        {
            float value = BitConverter.ToSingle(BitConverter.GetBytes(r.Next() ^ (r.Next() << 16)), 0);
            return float.IsNaN(value) ? 0.5f : value;
        }

        static double Double(System.Random r)
        {
            byte[] bytes = new byte[8];
            r.NextBytes(bytes);
            double value = BitConverter.ToDouble(bytes, 0);
            return double.IsNaN(value) ? -0.25 : value;
        }

        static long Long(System.Random r)
        {
            byte[] bytes = new byte[8];
            r.NextBytes(bytes);
            return BitConverter.ToInt64(bytes, 0);
        }

        static string Text(System.Random r)
        {
            char[] text = new char[r.Next(0, 12)];
            for (int i = 0; i < text.Length; ++i)
                text[i] = Characters[r.Next(Characters.Length)];
            return new string(text);
        }

        static Vector3 Vector(System.Random r)
        {
            return new Vector3(Single(r), Single(r), Single(r));
        }

        static FieldKindNested Nested(System.Random r)
        {
            FieldKindNested n = new FieldKindNested();
            n.value = r.Next(int.MinValue, int.MaxValue);
            n.label = Text(r);
            n.numbers = new int[r.Next(0, 4)];
            for (int i = 0; i < n.numbers.Length; ++i)
                n.numbers[i] = r.Next();
            n.point.index = r.Next();
            n.point.weight = Single(r);
            n.point.offset = new Vector2(Single(r), Single(r));
            return n;
        }

        public static void Fill(FieldKindScript s, int seed)
        {
            System.Random r = new System.Random(seed);
            s.int32Field = r.Next(int.MinValue, int.MaxValue);
            s.booleanField = r.Next(2) == 1;
            s.singleField = Single(r);
            s.stringField = Text(r);
            s.vector3Field = Vector(r);
            s.vector3IntField = new Vector3Int(r.Next(), -r.Next(), r.Next());
            s.vector2Field = new Vector2(Single(r), Single(r));
            s.vector2IntField = new Vector2Int(-r.Next(), r.Next());
            s.quaternionField = new Quaternion(Single(r), Single(r), Single(r), Single(r));
            s.colorField = new Color(Single(r), Single(r), Single(r), Single(r));
            s.boundsField = new Bounds(Vector(r), Vector(r));
            s.boundsIntField = new BoundsInt(new Vector3Int(r.Next(), r.Next(), r.Next()), new Vector3Int(r.Next(), r.Next(), r.Next()));
            s.byteField = (byte)r.Next(256);
            s.int16Field = (short)r.Next(short.MinValue, short.MaxValue + 1);
            s.int64Field = Long(r);
            s.charField = (char)r.Next(0, 0xd800);
            s.vector4Field = new Vector4(Single(r), Single(r), Single(r), Single(r));
            s.rectField = new Rect(Single(r), Single(r), Single(r), Single(r));
            s.rectIntField = new RectInt(r.Next(), -r.Next(), r.Next(), r.Next());
            s.matrixField.m00 = Single(r); s.matrixField.m10 = Single(r); s.matrixField.m03 = Single(r); s.matrixField.m32 = Single(r);
            s.color32Field = new Color32((byte)r.Next(256), (byte)r.Next(256), (byte)r.Next(256), (byte)r.Next(256));
            s.layerMaskField.value = r.Next() ^ (r.Next() << 16);
            s.propertyNameField = new PropertyName(r.Next());
            s.sByteField = (sbyte)r.Next(-128, 128);
            s.uInt16Field = (ushort)r.Next(65536);
            s.uInt32Field = (uint)Long(r);
            s.uInt64Field = (ulong)Long(r);
            s.doubleField = Double(r);
            s.enumField = (FieldKindByteEnum)r.Next(256);

            s.int32Array = new int[r.Next(0, 6)];
            for (int i = 0; i < s.int32Array.Length; ++i)
                s.int32Array[i] = r.Next(int.MinValue, int.MaxValue);
            s.booleanArray = new bool[r.Next(0, 6)];
            for (int i = 0; i < s.booleanArray.Length; ++i)
                s.booleanArray[i] = r.Next(2) == 1;
            s.int16Array = new short[r.Next(0, 6)];
            for (int i = 0; i < s.int16Array.Length; ++i)
                s.int16Array[i] = (short)r.Next(short.MinValue, short.MaxValue + 1);
            s.matrixArray = new Matrix4x4[r.Next(0, 3)];
            for (int i = 0; i < s.matrixArray.Length; ++i)
                s.matrixArray[i].m13 = Single(r);
            s.propertyNameArray = new PropertyName[r.Next(0, 3)];
            for (int i = 0; i < s.propertyNameArray.Length; ++i)
                s.propertyNameArray[i] = new PropertyName(r.Next());
            s.emptyArray = new int[0];
            s.doubleArray = new double[r.Next(0, 6)];
            for (int i = 0; i < s.doubleArray.Length; ++i)
                s.doubleArray[i] = Double(r);
            s.stringArray = new string[r.Next(0, 4)];
            for (int i = 0; i < s.stringArray.Length; ++i)
                s.stringArray[i] = Text(r);
            s.vector3Array = new Vector3[r.Next(0, 4)];
            for (int i = 0; i < s.vector3Array.Length; ++i)
                s.vector3Array[i] = Vector(r);
            s.color32Array = new Color32[r.Next(0, 4)];
            for (int i = 0; i < s.color32Array.Length; ++i)
                s.color32Array[i] = new Color32((byte)r.Next(256), 0, (byte)r.Next(256), 255);
            s.singleList = new List<float>();
            for (int i = r.Next(0, 5); i > 0; --i)
                s.singleList.Add(Single(r));
            s.stringList = new List<string>();
            for (int i = r.Next(0, 4); i > 0; --i)
                s.stringList.Add(Text(r));
            s.boundsList = new List<Bounds>();
            for (int i = r.Next(0, 3); i > 0; --i)
                s.boundsList.Add(new Bounds(Vector(r), Vector(r)));

            s.buffer.before = r.Next();
            for (int i = 0; i < 4; ++i)
                s.buffer.SetValue(i, r.Next(int.MinValue, int.MaxValue));
            for (int i = 0; i < 3; ++i)
                s.buffer.SetByte(i, (byte)r.Next(256));
            s.point.index = r.Next();
            s.point.weight = Single(r);
            s.nested = Nested(r);
            s.pointArray = new FieldKindPoint[r.Next(0, 4)];
            for (int i = 0; i < s.pointArray.Length; ++i)
                s.pointArray[i].weight = Single(r);
            s.nestedList = new List<FieldKindNested>();
            for (int i = r.Next(0, 4); i > 0; --i)
                s.nestedList.Add(Nested(r));
        }
    }

    // The rows the every-kind class lacks, the engine-backed classes alone, in arrays and in lists,
    // and references to a live object and to a destroyed one, filled from a seed beside it.
    [Serializable]
    public class JsonRandomExtras
    {
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public AnimationCurve[] curves;
        public List<Gradient> gradients;
        public RectOffset[] offsets;
        public JsonReferenceTarget live;
        public JsonReferenceTarget destroyed;
        public ScriptableObject anyAsset;
        public JsonReferenceTarget[] targets;
        public List<JsonReferenceTarget> targetList;
        public FieldKindNested[] nestedArray;

        static float Single(System.Random r) { return (float)(r.NextDouble() * 200 - 100); }

        static AnimationCurve Curve(System.Random r)
        {
            Keyframe[] keys = new Keyframe[r.Next(0, 4)];
            for (int i = 0; i < keys.Length; ++i)
                keys[i] = new Keyframe(i + (float)r.NextDouble(), Single(r), Single(r), Single(r));
            return new AnimationCurve(keys);
        }

        // Two to eight keys of each kind at rising times the engine keeps exactly (steps of 1/65535).
        static Gradient NewGradient(System.Random r)
        {
            GradientColorKey[] colors = new GradientColorKey[r.Next(2, 9)];
            GradientAlphaKey[] alphas = new GradientAlphaKey[r.Next(2, 9)];
            int time = 0;
            for (int i = 0; i < colors.Length; ++i)
            {
                time += r.Next(1, 8000);
                colors[i] = new GradientColorKey(new Color((float)r.NextDouble(), (float)r.NextDouble(), (float)r.NextDouble(), 1),
                    time / 65535f);
            }
            time = 0;
            for (int i = 0; i < alphas.Length; ++i)
            {
                time += r.Next(1, 8000);
                alphas[i] = new GradientAlphaKey((float)r.NextDouble(), time / 65535f);
            }
            Gradient gradient = new Gradient();
            gradient.SetKeys(colors, alphas);
            gradient.mode = (GradientMode)r.Next(2);
            return gradient;
        }

        static RectOffset Offset(System.Random r)
        {
            RectOffset offset = new RectOffset();
            offset.left = r.Next(int.MinValue, int.MaxValue);
            offset.right = r.Next();
            offset.top = -r.Next();
            offset.bottom = r.Next(100);
            return offset;
        }

        static JsonReferenceTarget Pick(System.Random r, JsonReferenceTarget live, JsonReferenceTarget destroyed)
        {
            int which = r.Next(3);
            return which == 0 ? live : which == 1 ? destroyed : null;
        }

        public static void Fill(JsonRandomExtras e, int seed, JsonReferenceTarget live, JsonReferenceTarget destroyed)
        {
            System.Random r = new System.Random(seed);
            e.curve = Curve(r);
            e.gradient = NewGradient(r);
            e.offset = Offset(r);
            e.curves = new AnimationCurve[r.Next(0, 3)];
            for (int i = 0; i < e.curves.Length; ++i)
                e.curves[i] = Curve(r);
            e.gradients = new List<Gradient>();
            for (int i = r.Next(0, 3); i > 0; --i)
                e.gradients.Add(NewGradient(r));
            e.offsets = new RectOffset[r.Next(0, 3)];
            for (int i = 0; i < e.offsets.Length; ++i)
                e.offsets[i] = Offset(r);
            e.live = live;
            e.destroyed = destroyed;
            e.anyAsset = r.Next(2) == 0 ? (ScriptableObject)live : destroyed;
            e.targets = new JsonReferenceTarget[r.Next(0, 4)];
            for (int i = 0; i < e.targets.Length; ++i)
                e.targets[i] = Pick(r, live, destroyed);
            e.targetList = new List<JsonReferenceTarget>();
            for (int i = r.Next(0, 4); i > 0; --i)
                e.targetList.Add(Pick(r, live, destroyed));
            e.nestedArray = new FieldKindNested[r.Next(0, 3)];
            for (int i = 0; i < e.nestedArray.Length; ++i)
            {
                e.nestedArray[i] = new FieldKindNested();
                e.nestedArray[i].value = r.Next();
                e.nestedArray[i].label = "n" + r.Next(100);
                e.nestedArray[i].numbers = new int[r.Next(0, 3)];
            }
        }

        static string Curves(AnimationCurve c)
        {
            BitsText text = new BitsText();
            foreach (Keyframe k in c.keys)
                text.Add(k.time, k.value, k.inTangent, k.outTangent);
            return text.ToString();
        }

        static string Gradients(Gradient g)
        {
            BitsText text = new BitsText();
            foreach (GradientColorKey k in g.colorKeys)
                text.Add(k.color.r, k.color.g, k.color.b, k.time);
            foreach (GradientAlphaKey k in g.alphaKeys)
                text.Add(k.alpha, k.time);
            return text + " " + g.mode;
        }

        static string Offsets(RectOffset o) { return o.left + " " + o.right + " " + o.top + " " + o.bottom; }

        static string Reference(QueltEngine.Object o) { return o == null ? "null" : "" + o.GetInstanceID(); }

        static void Compare<T>(List<string> differences, string name, IList<T> a, IList<T> b, Func<T, string> text)
        {
            if (a.Count != b.Count)
            {
                differences.Add(name + ".Count " + a.Count + " " + b.Count);
                return;
            }
            for (int i = 0; i < a.Count; ++i)
                if (text(a[i]) != text(b[i]))
                    differences.Add(name + "[" + i + "] " + text(a[i]) + " / " + text(b[i]));
        }

        // The fields that differ, as "name a / b" lines; a destroyed reference equals null.
        public static string Differences(JsonRandomExtras a, JsonRandomExtras b)
        {
            List<string> differences = new List<string>();
            Compare(differences, "curve", new[] { a.curve }, new[] { b.curve }, Curves);
            Compare(differences, "gradient", new[] { a.gradient }, new[] { b.gradient }, Gradients);
            Compare(differences, "offset", new[] { a.offset }, new[] { b.offset }, Offsets);
            Compare(differences, "curves", a.curves, b.curves, Curves);
            Compare(differences, "gradients", a.gradients, b.gradients, Gradients);
            Compare(differences, "offsets", a.offsets, b.offsets, Offsets);
            Compare(differences, "live", new[] { a.live }, new[] { b.live }, Reference);
            Compare(differences, "destroyed", new[] { a.destroyed }, new[] { b.destroyed }, Reference);
            Compare(differences, "anyAsset", new[] { a.anyAsset }, new[] { b.anyAsset }, Reference);
            Compare(differences, "targets", a.targets, b.targets, Reference);
            Compare(differences, "targetList", a.targetList, b.targetList, Reference);
            Compare(differences, "nestedArray", a.nestedArray, b.nestedArray,
                n => n.value + " " + n.label + " " + n.numbers.Length);
            return string.Join("\n", differences.ToArray());
        }

        // Floats by their bits, so that equal means bit-equal.
        class BitsText
        {
            readonly System.Text.StringBuilder m_Text = new System.Text.StringBuilder();
            public void Add(params float[] values)
            {
                foreach (float v in values)
                    m_Text.Append(BitConverter.ToInt32(BitConverter.GetBytes(v), 0).ToString("x8")).Append(' ');
            }
            public override string ToString() { return m_Text.ToString(); }
        }
    }

    // The script-object graph the JSON benchmarks convert: an array of a struct of every scalar row
    // with a text and a vector, and a list of nested objects with texts and arrays of their own.
    [Serializable]
    public struct JsonBenchRecord
    {
        public bool flag;
        public sbyte tiny;
        public byte small;
        public short shortValue;
        public ushort unsignedShort;
        public char letter;
        public int integer;
        public uint unsignedInteger;
        public long wide;
        public ulong unsignedWide;
        public float single;
        public double precise;
        public string name;
        public Vector3 position;
    }

    [Serializable]
    public class JsonBenchNested
    {
        public string label;
        public int[] values;
        public List<string> tags;
    }

    public class JsonBenchGraph
    {
        public string title;
        public JsonBenchRecord[] records;
        public List<JsonBenchNested> nested;

        // `count` records and a nested object for every tenth of them.
        public static JsonBenchGraph Make(int count)
        {
            JsonBenchGraph graph = new JsonBenchGraph();
            graph.title = "benchmark graph";
            graph.records = new JsonBenchRecord[count];
            graph.nested = new List<JsonBenchNested>();
            for (int i = 0; i < count; ++i)
            {
                JsonBenchRecord r;
                r.flag = (i & 1) != 0;
                r.tiny = (sbyte)i;
                r.small = (byte)(i * 7);
                r.shortValue = (short)(i * 31);
                r.unsignedShort = (ushort)(i * 17);
                r.letter = (char)('a' + i % 26);
                r.integer = i * 100003;
                r.unsignedInteger = (uint)i * 2654435761u;
                r.wide = (long)i * 1000000007L;
                r.unsignedWide = (ulong)i * 11400714819323198485ul;
                r.single = i / 7.0f;
                r.precise = i / 3.0;
                r.name = "record number " + i;
                r.position = new Vector3(i * 0.5f, i, -i);
                graph.records[i] = r;
                if (i % 10 == 0)
                {
                    JsonBenchNested n = new JsonBenchNested();
                    n.label = "nested " + i;
                    n.values = new int[] { i, i + 1, i + 2, i + 3 };
                    n.tags = new List<string> { "first", "second" };
                    graph.nested.Add(n);
                }
            }
            return graph;
        }
    }
}
