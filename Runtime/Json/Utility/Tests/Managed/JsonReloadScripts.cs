// A game assembly that only a second load of the script assemblies brings in: its classes exist in
// no table built before that load, so they reach JSON only through the tables built after it.
using System;
using System.Collections.Generic;
using QueltEngine;

namespace QueltReloadTests
{
    [Serializable]
    public class JsonReloadInner
    {
        public string label;
        public int[] numbers;
    }

    public class JsonReloadAdded
    {
        public int count;
        public double ratio;
        public Vector3 position;
        public Color32 tint;
        public List<string> names;
        public JsonReloadInner inner;

        static string Describe(JsonReloadAdded a)
        {
            return a.count + " " + a.ratio.ToString("R") + " " + a.position.x + "," + a.position.y + "," + a.position.z + " "
                + a.tint.r + "," + a.tint.g + "," + a.tint.b + "," + a.tint.a + " [" + string.Join(",", a.names.ToArray()) + "] "
                + a.inner.label + " [" + string.Join(",", Array.ConvertAll(a.inner.numbers, n => n.ToString())) + "]";
        }

        // Written by ToJson and read back by FromJson: the text, then both objects described.
        public static string RoundTrip()
        {
            JsonReloadAdded source = new JsonReloadAdded();
            source.count = -7;
            source.ratio = 0.1;
            source.position = new Vector3(1.5f, -2, 3);
            source.tint = new Color32(1, 2, 3, 4);
            source.names = new List<string> { "first", "second" };
            source.inner = new JsonReloadInner { label = "in", numbers = new int[] { 4, 5 } };
            string text = JsonUtility.ToJson(source);
            JsonReloadAdded copy = JsonUtility.FromJson<JsonReloadAdded>(text);
            return text + "\n" + Describe(source) + "\n" + Describe(copy);
        }
    }
}
