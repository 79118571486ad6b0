// HTML colour texts: one of the colour names, or "#" with hexadecimal digits.
namespace QueltEngine
{
    public static partial class ColorUtility
    {
        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 bytes;
            bool parsed = DoTryParseHtmlColor(htmlString, out bytes);
            color = new Color(bytes.r / 255f, bytes.g / 255f, bytes.b / 255f, bytes.a / 255f);
            return parsed;
        }
    }
}
