// JsonUtility in the player, through the module assembly's three calls: the texts of its argument
// refusals, of every parse error a text can give and of a root that is not an object; an object
// without serialized fields; script components and script assets accepted, engine objects refused;
// each serialization callback once, on its side of the fields. A 64-bit enum field is left out of
// the text with one logged error, which the harness counts.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class JsonCheckPlain
{
    public int a = 1;
    public float b = 0.5f;
}

public class JsonCheckNoFields
{
    [NonSerialized] public int ignored = 3;
}

public abstract class JsonCheckAbstract
{
    public int a;
}

public class JsonCheckAsset : ScriptableObject
{
    public int a = 3;
}

public class JsonCheckBehaviour : MonoBehaviour
{
    public int count = 6;
    public string label = "on";
}

public class JsonCheckCallbacks : ISerializationCallbackReceiver
{
    public int value;
    [NonSerialized] public string log = "";
    public void OnBeforeSerialize() { log += "before(" + value + ")"; }
    public void OnAfterDeserialize() { log += "after(" + value + ")"; }
}

public enum JsonCheckWideEnum : long { One = 1 }

public class JsonCheckWideEnumHolder
{
    public int before = 2;
    public JsonCheckWideEnum wide = JsonCheckWideEnum.One;
}

public class JsonUtilityChecks : CheckGroup
{
    public override string Name { get { return "JsonUtility"; } }

    const string NewInstances = "Cannot deserialize JSON to new instances of type '{0}.'";

    public override void Run()
    {
        ToJsonCases();
        FromJsonCases();
        FromJsonOverwriteCases();
        ParseErrors();
        Callbacks();
        Check.Equal("{\"before\":2}", JsonUtility.ToJson(new JsonCheckWideEnumHolder()), "a 64-bit enum field is left out");
    }

    static void ToJsonCases()
    {
        Check.Equal("", JsonUtility.ToJson(null), "ToJson of null");
        Check.Equal("{\"a\":1,\"b\":0.5}", JsonUtility.ToJson(new JsonCheckPlain()), "ToJson compact");
        Check.Equal("{\n    \"a\": 1,\n    \"b\": 0.5\n}", JsonUtility.ToJson(new JsonCheckPlain(), true), "ToJson pretty");
        Check.Equal("{}", JsonUtility.ToJson(new JsonCheckNoFields()), "an object without serialized fields");
        Check.Equal("{\"a\":3}", JsonUtility.ToJson(ScriptableObject.CreateInstance<JsonCheckAsset>()), "a script asset");
        GameObject holder = new GameObject("json checks");
        JsonCheckBehaviour behaviour = holder.AddComponent<JsonCheckBehaviour>();
        Check.Equal("{\"count\":6,\"label\":\"on\"}", JsonUtility.ToJson(behaviour), "a script component");
        Check.Throws<ArgumentException>(() => JsonUtility.ToJson(holder.transform), "JsonUtility.ToJson does not support engine types.",
            "ToJson of a transform");
        Check.Throws<ArgumentException>(() => JsonUtility.ToJson(holder), "JsonUtility.ToJson does not support engine types.",
            "ToJson of a game object");

        JsonUtility.FromJsonOverwrite("{\"count\":9}", behaviour);
        Check.Equal(9, behaviour.count, "a script component is overwritten");
        Check.Equal("on", behaviour.label, "a member the text lacks keeps its value");
        Object.DestroyImmediate(holder);
    }

    static void FromJsonCases()
    {
        Check.True(JsonUtility.FromJson("", null) == null, "FromJson of an empty text, before the type is checked");
        Check.True(JsonUtility.FromJson(null, typeof(JsonCheckPlain)) == null, "FromJson of null");
        Check.ThrowsArgumentNull(() => JsonUtility.FromJson("{}", null), "type", "FromJson without a type");
        Check.Throws<ArgumentException>(() => JsonUtility.FromJson("{}", typeof(JsonCheckAbstract)),
            string.Format(NewInstances, "JsonCheckAbstract"), "FromJson of an abstract class");
        Check.Throws<ArgumentException>(() => JsonUtility.FromJson("{}", typeof(GameObject)),
            string.Format(NewInstances, "GameObject"), "FromJson of an engine class");
        Check.Throws<ArgumentException>(() => JsonUtility.FromJson("{}", typeof(JsonCheckAsset)),
            string.Format(NewInstances, "JsonCheckAsset"), "FromJson of a script asset class");
        Check.Throws<ArgumentException>(() => JsonUtility.FromJson("[1]", typeof(JsonCheckPlain)),
            "JSON must represent an object type.", "FromJson of an array");
        Check.Throws<ArgumentException>(() => JsonUtility.FromJson("\"text\"", typeof(JsonCheckPlain)),
            "JSON must represent an object type.", "FromJson of a string");

        JsonCheckPlain fresh = JsonUtility.FromJson<JsonCheckPlain>("{}");
        Check.True(fresh.a == 1 && fresh.b == 0.5f, "an empty object keeps the constructor's values");
        JsonCheckPlain some = JsonUtility.FromJson<JsonCheckPlain>("{\"b\":2.5,\"c\":9}");
        Check.True(some.a == 1 && some.b == 2.5f, "one member read, an unknown one ignored");
    }

    static void FromJsonOverwriteCases()
    {
        JsonCheckPlain plain = new JsonCheckPlain { a = 4 };
        JsonUtility.FromJsonOverwrite("", plain);
        JsonUtility.FromJsonOverwrite(null, null);
        Check.Equal(4, plain.a, "an empty text changes nothing");
        Check.ThrowsArgumentNull(() => JsonUtility.FromJsonOverwrite("{}", null), "objectToOverwrite", "no object to overwrite");
        GameObject engine = new GameObject("json overwrite");
        Check.Throws<ArgumentException>(() => JsonUtility.FromJsonOverwrite("{}", engine),
            "Engine types cannot be overwritten from JSON outside of the Editor.", "overwriting a game object");
        Object.DestroyImmediate(engine);
        JsonUtility.FromJsonOverwrite("{\"b\":1.5}", plain);
        Check.True(plain.a == 4 && plain.b == 1.5f, "only the members named change");
        Check.Throws<ArgumentException>(() => JsonUtility.FromJsonOverwrite("{\"a\":5,", plain),
            "JSON parse error: Missing a name for object member.", "a text cut short");
        Check.Equal(4, plain.a, "a text that does not parse changes nothing");
        JsonCheckAsset asset = ScriptableObject.CreateInstance<JsonCheckAsset>();
        JsonUtility.FromJsonOverwrite("{\"a\":11}", asset);
        Check.Equal(11, asset.a, "a script asset is overwritten");
    }

    // Codes 12 (encoding), 16 (a handler's refusal) and 17 (the iterative parse's error) have no
    // text that gives them: the reader neither validates encodings nor has a handler that refuses.
    static void ParseErrors()
    {
        string[,] cases = {
            {"   ", "The document is empty."},
            {"{} x", "The document root must not follow by other values."},
            {"nul", "Invalid value."},
            {"{", "Missing a name for object member."},
            {"{\"a\"}", "Missing a colon after a name of object member."},
            {"{\"a\":1 \"b\":2}", "Missing a comma or '}' after an object member."},
            {"{\"a\":[1 2]}", "Missing a comma or ']' after an array element."},
            {"{\"a\":\"\\u00G0\"}", "Incorrect hex digit after \\u escape in string."},
            {"{\"a\":\"\\uD800x\"}", "The surrogate pair in string is invalid."},
            {"{\"a\":\"\\q\"}", "Invalid escape character in string."},
            {"{\"a\":\"abc", "Missing a closing quotation mark in string."},
            {"{\"a\":1e400}", "Number too big to be stored in double."},
            {"{\"a\":1.}", "Miss fraction part in number."},
            {"{\"a\":1e}", "Miss exponent in number."},
        };
        for (int i = 0; i < cases.GetLength(0); ++i)
        {
            string json = cases[i, 0];
            Check.Throws<ArgumentException>(() => JsonUtility.FromJson(json, typeof(JsonCheckPlain)), "JSON parse error: " + cases[i, 1],
                "the parse error of " + json);
        }
    }

    static void Callbacks()
    {
        JsonCheckCallbacks written = new JsonCheckCallbacks { value = 4 };
        Check.Equal("{\"value\":4}", JsonUtility.ToJson(written), "a callback receiver's text");
        Check.Equal("before(4)", written.log, "OnBeforeSerialize once, before the write");
        JsonCheckCallbacks read = JsonUtility.FromJson<JsonCheckCallbacks>("{\"value\":7}");
        Check.Equal("after(7)", read.log, "OnAfterDeserialize once, after the read");
        JsonCheckCallbacks overwritten = new JsonCheckCallbacks { value = 1 };
        JsonUtility.FromJsonOverwrite("{\"value\":9}", overwritten);
        Check.Equal("after(9)", overwritten.log, "OnAfterDeserialize once, after the overwrite");
    }
}
