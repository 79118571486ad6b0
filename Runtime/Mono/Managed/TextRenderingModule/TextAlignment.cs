// How the lines of a text line up against each other.
namespace QueltEngine
{
    public enum TextAlignment
    {
        Left = 0,
        Center = 1,
        Right = 2,
    }
}
