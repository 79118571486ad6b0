// The JSON utility's cases as the scripts meet them: each case runs one call and answers its
// outcome as text ("null", the result, or the exception's class and message), so that a table of
// cases on the native side can hold the exact texts.
using System;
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
            typeof(JsonCallbackLog), typeof(JsonPoint) };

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
}
