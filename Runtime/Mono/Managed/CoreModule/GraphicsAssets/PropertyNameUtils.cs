// The identifiers of property names (the CRC-32 of the name's text).
namespace QueltEngine
{
    public static partial class PropertyNameUtils
    {
        public static PropertyName PropertyNameFromString(string name)
        {
            PropertyName id;
            PropertyNameFromString_Injected(name, out id);
            return id;
        }
    }
}
