// A native enumeration as scripts see it: member names, values and annotations, and whether its
// members are flags. Made by the engine from its own enumeration tables.
namespace QueltEngine
{
    public class EnumInfo
    {
        public string[] names;
        public int[] values;
        public string[] annotations;
        public bool isFlags;

        internal static EnumInfo CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations, bool isFlags)
        {
            return new EnumInfo { names = names, values = values, annotations = annotations, isFlags = isFlags };
        }
    }
}
