// The style a text is drawn in, as the font faces and the rich-text tags number it.
namespace QueltEngine
{
    public enum FontStyle
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3,
    }
}
