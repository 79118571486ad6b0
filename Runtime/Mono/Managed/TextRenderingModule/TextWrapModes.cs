// What a generated text does where it would leave its rectangle: across, lines wrap or run on;
// downwards, lines past the bottom are dropped or kept.
namespace QueltEngine
{
    public enum HorizontalWrapMode
    {
        Wrap = 0,
        Overflow = 1,
    }

    public enum VerticalWrapMode
    {
        Truncate = 0,
        Overflow = 1,
    }
}
