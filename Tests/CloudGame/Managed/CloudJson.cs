// The cloud game's JsonUtility run, on the game object of a game written with "--json": it logs
// what a game's scripts get from JsonUtility and leaves the judging to the test that reads the
// log. Each text goes out as base64 of its UTF-8 bytes, so pretty texts and strings with line
// breaks or bars stay on one log line:
//   CloudGame|json|fields|CASE|name=value;...  the values the script gave the object (strings as
//                                             base64, floats round-trip formatted)
//   CloudGame|json|text|CASE|compact|BASE64    ToJson(obj), ToJson(obj, true) as "pretty"
//   CloudGame|json|raise|CASE|TYPE|PARAM|BASE64  what a call raised (TYPE "none" when nothing)
//   CloudGame|json|CHECK|NAME|PASS or FAIL|... a round trip judged here, against the object's
//                                             own fields
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QueltEngine;

[Serializable]
public class CloudJsonInner
{
    public int id;
    public string name;
}

public enum CloudJsonKind
{
    Zero,
    One,
    Two,
}

public class CloudJsonPlain
{
    public int a = 1;
    public float b = 0.5f;
}

public class CloudJsonMixed
{
    public bool flag;
    public byte small;
    public short shortValue;
    public long big;
    public uint unsignedValue;
    public float single;
    public double wide;
    public string text;
    public CloudJsonKind kind;
    public int[] numbers;
    public List<string> words;
    public CloudJsonInner inner;
    public List<CloudJsonInner> inners;
    public Vector3 position;
    [NonSerialized] public int skipped = 5;
}

public abstract class CloudJsonAbstract
{
    public int a;
}

public class CloudJsonAsset : ScriptableObject
{
    public int a = 3;
}

public class CloudJsonCallbacks : ISerializationCallbackReceiver
{
    public int value;
    [NonSerialized] public string log = "";
    public void OnBeforeSerialize() { log += "before(" + value + ")"; value += 100; }
    public void OnAfterDeserialize() { log += "after(" + value + ")"; }
}

public class CloudJsonThrowingConstructor
{
    public int a = 2;
    public int b = 3;
    public CloudJsonThrowingConstructor()
    {
        b = 4;
        throw new InvalidOperationException("CloudJson constructor");
    }
}

public class CloudJson : MonoBehaviour
{
    public int count = 6;
    public string label = "on";
    bool m_Done;

    static string Encode(string text)
    {
        return text == null ? "null" : Convert.ToBase64String(Encoding.UTF8.GetBytes(text));
    }

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Number(double value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    static void Line(string kind, string name, string rest)
    {
        Debug.Log("CloudGame|json|" + kind + "|" + name + "|" + rest);
    }

    static void Texts(string name, object value)
    {
        Line("text", name, "compact|" + Encode(JsonUtility.ToJson(value)));
        Line("text", name, "pretty|" + Encode(JsonUtility.ToJson(value, true)));
    }

    static void Check(string name, bool passed, string detail)
    {
        Line("CHECK", name, passed ? "PASS" : "FAIL|" + detail);
    }

    static void Raise(string name, Action call)
    {
        try
        {
            call();
            Line("raise", name, "none|-|");
        }
        catch (ArgumentNullException e)
        {
            Line("raise", name, e.GetType().Name + "|" + e.ParamName + "|");
        }
        catch (Exception e)
        {
            Line("raise", name, e.GetType().Name + "|-|" + Encode(e.Message));
        }
    }

    static CloudJsonMixed MakeMixed()
    {
        // Values at the edges of their kinds: a long past 2^53 that a double would round, a float
        // that widens to a long decimal, a string that needs every kind of escape.
        CloudJsonMixed mixed = new CloudJsonMixed();
        mixed.flag = true;
        mixed.small = 255;
        mixed.shortValue = short.MinValue;
        mixed.big = -9007199254740993L;
        mixed.unsignedValue = uint.MaxValue;
        mixed.single = 0.1f;
        mixed.wide = 1.0 / 3.0;
        mixed.text = "quote \" back \\ line\n tab\t bar | \u00e9 \u2713 \u0001";
        mixed.kind = CloudJsonKind.Two;
        mixed.numbers = new int[] { 3, -1, int.MaxValue };
        mixed.words = new List<string> { "a", "", "b c" };
        mixed.inner = new CloudJsonInner { id = 7, name = "seven" };
        mixed.inners = new List<CloudJsonInner> { new CloudJsonInner { id = 1, name = "one" }, new CloudJsonInner { id = 2, name = "two" } };
        mixed.position = new Vector3(1.5f, -2.25f, 1e-7f);
        return mixed;
    }

    static string Fields(CloudJsonMixed m)
    {
        var parts = new List<string>();
        parts.Add("flag=" + (m.flag ? "true" : "false"));
        parts.Add("small=" + m.small);
        parts.Add("shortValue=" + m.shortValue);
        parts.Add("big=" + m.big);
        parts.Add("unsignedValue=" + m.unsignedValue);
        parts.Add("single=" + Number(m.single));
        parts.Add("wide=" + Number(m.wide));
        parts.Add("text=" + Encode(m.text));
        parts.Add("kind=" + (int)m.kind);
        var numbers = new List<string>();
        foreach (int n in m.numbers)
            numbers.Add(n.ToString(CultureInfo.InvariantCulture));
        parts.Add("numbers=" + string.Join(",", numbers.ToArray()));
        var words = new List<string>();
        foreach (string w in m.words)
            words.Add(Encode(w));
        parts.Add("words=" + string.Join(",", words.ToArray()));
        parts.Add("inner=" + m.inner.id + "," + Encode(m.inner.name));
        var inners = new List<string>();
        foreach (CloudJsonInner i in m.inners)
            inners.Add(i.id + "," + Encode(i.name));
        parts.Add("inners=" + string.Join(",", inners.ToArray()));
        parts.Add("position=" + Number(m.position.x) + "," + Number(m.position.y) + "," + Number(m.position.z));
        return string.Join(";", parts.ToArray());
    }

    static bool SameMixed(CloudJsonMixed a, CloudJsonMixed b)
    {
        return Fields(a) == Fields(b);
    }

    void Update()
    {
        // One frame in, so that the game object and its component are fully made.
        if (m_Done)
            return;
        m_Done = true;
        Cases();
        Line("done", "all", "");
    }

    void Cases()
    {
        CloudJsonPlain plain = new CloudJsonPlain();
        Line("fields", "Plain", "a=" + plain.a + ";b=" + Number(plain.b));
        Texts("Plain", plain);

        CloudJsonMixed mixed = MakeMixed();
        Line("fields", "Mixed", Fields(mixed));
        Texts("Mixed", mixed);

        Line("fields", "Behaviour", "count=" + count + ";label=" + Encode(label));
        Texts("Behaviour", this);

        CloudJsonAsset asset = ScriptableObject.CreateInstance<CloudJsonAsset>();
        Line("fields", "Asset", "a=" + asset.a);
        Texts("Asset", asset);

        CloudJsonCallbacks callbacks = new CloudJsonCallbacks { value = 4 };
        string callbackText = JsonUtility.ToJson(callbacks);
        Line("fields", "Callbacks", "value=" + callbacks.value);
        Line("text", "Callbacks", "compact|" + Encode(callbackText));
        Check("OnBeforeSerialize once, before the fields", callbacks.log == "before(4)" && callbackText.Contains("104"), callbacks.log);
        CloudJsonCallbacks read = JsonUtility.FromJson<CloudJsonCallbacks>("{\"value\":7}");
        Check("OnAfterDeserialize once, after the fields", read.log == "after(7)", read.log);
        CloudJsonCallbacks overwritten = new CloudJsonCallbacks { value = 1 };
        JsonUtility.FromJsonOverwrite("{\"value\":9}", overwritten);
        Check("OnAfterDeserialize once, after an overwrite", overwritten.log == "after(9)", overwritten.log);

        // Round trips.
        CloudJsonMixed back = JsonUtility.FromJson<CloudJsonMixed>(JsonUtility.ToJson(mixed));
        Check("FromJson of the compact text gives every field back", SameMixed(mixed, back), Fields(back));
        CloudJsonMixed prettyBack = JsonUtility.FromJson<CloudJsonMixed>(JsonUtility.ToJson(mixed, true));
        Check("FromJson of the pretty text gives every field back", SameMixed(mixed, prettyBack), Fields(prettyBack));
        Check("a field not serialized keeps its constructor value", back.skipped == 5, "skipped=" + back.skipped);
        CloudJsonMixed over = MakeMixed();
        over.big = 1;
        over.text = "other";
        JsonUtility.FromJsonOverwrite("{\"big\":-9007199254740993,\"unknown\":[1,2]}", over);
        Check("FromJsonOverwrite changes only the members named", over.big == mixed.big && over.text == "other" && over.small == 255,
            Fields(over));
        JsonUtility.FromJsonOverwrite(JsonUtility.ToJson(mixed), over);
        Check("FromJsonOverwrite of a whole text gives every field back", SameMixed(mixed, over), Fields(over));
        CloudJsonPlain fresh = JsonUtility.FromJson<CloudJsonPlain>("{}");
        Check("FromJson of an empty object keeps the constructor's values", fresh.a == 1 && fresh.b == 0.5f, fresh.a + "," + fresh.b);
        CloudJsonPlain kept = new CloudJsonPlain { a = 8 };
        JsonUtility.FromJsonOverwrite("", kept);
        JsonUtility.FromJsonOverwrite(null, kept);
        Check("FromJsonOverwrite of an empty or null text changes nothing", kept.a == 8 && kept.b == 0.5f, kept.a + "," + kept.b);
        try
        {
            JsonUtility.FromJsonOverwrite("{\"a\":5,", kept);
        }
        catch (ArgumentException)
        {
        }
        Check("a text that does not parse leaves the object as it was", kept.a == 8, "a=" + kept.a);
        JsonUtility.FromJsonOverwrite("{\"a\":11}", asset);
        Check("a script asset is overwritten", asset.a == 11, "a=" + asset.a);
        JsonUtility.FromJsonOverwrite("{\"count\":9}", this);
        Check("a script component is overwritten member by member", count == 9 && label == "on", count + "," + label);
        CloudJsonThrowingConstructor thrown = JsonUtility.FromJson<CloudJsonThrowingConstructor>("{\"a\":5}");
        Check("a constructor that throws still gives the object, filled", thrown != null && thrown.a == 5 && thrown.b == 4,
            thrown == null ? "null" : thrown.a + "," + thrown.b);
        Check("ToJson of null is the empty text", JsonUtility.ToJson(null) == "", "not empty");
        Check("FromJson of null or an empty text is null, before the type is checked",
            JsonUtility.FromJson(null, typeof(CloudJsonPlain)) == null && JsonUtility.FromJson("", null) == null, "not null");

        // What the calls raise; the test holds the texts.
        Raise("ToJson of a transform", () => JsonUtility.ToJson(transform));
        Raise("ToJson of a game object", () => JsonUtility.ToJson(gameObject));
        Raise("FromJson without a type", () => JsonUtility.FromJson("{}", null));
        Raise("FromJson of an abstract class", () => JsonUtility.FromJson("{}", typeof(CloudJsonAbstract)));
        Raise("FromJson of a script asset class", () => JsonUtility.FromJson("{}", typeof(CloudJsonAsset)));
        Raise("FromJson of a script component class", () => JsonUtility.FromJson("{}", typeof(CloudJson)));
        Raise("FromJsonOverwrite without an object", () => JsonUtility.FromJsonOverwrite("{}", null));
        Raise("FromJsonOverwrite of a transform", () => JsonUtility.FromJsonOverwrite("{}", transform));
        string[] texts = { "[1]", "3", "\"text\"", "null", "   ", "{} x", "nul", "{", "{\"a\"}", "{\"a\":1 \"b\":2}", "{\"a\":[1 2]}",
            "{\"a\":\"\\u00G0\"}", "{\"a\":\"\\uD800x\"}", "{\"a\":\"\\q\"}", "{\"a\":\"abc", "{\"a\":1e400}", "{\"a\":1.}", "{\"a\":1e}" };
        foreach (string text in texts)
        {
            string json = text;
            Raise("FromJson of " + Encode(json), () => JsonUtility.FromJson(json, typeof(CloudJsonPlain)));
        }
    }
}
