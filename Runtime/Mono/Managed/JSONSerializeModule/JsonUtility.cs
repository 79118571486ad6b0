// Conversions of script objects and JSON text: the serialized fields of a plain class, a struct or
// a script (behaviour or script asset) as the members of one JSON object.
namespace QueltEngine
{
    public static partial class JsonUtility
    {
        public static string ToJson(object obj)
        {
            return ToJson(obj, false);
        }

        public static T FromJson<T>(string json)
        {
            return (T)FromJson(json, typeof(T));
        }
    }
}
