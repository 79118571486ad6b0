// How transparent objects are ordered: by distance (perspective), along the view axis
// (orthographic) or along a custom axis.
namespace QueltEngine
{
    public enum TransparencySortMode
    {
        Default = 0,
        Perspective = 1,
        Orthographic = 2,
        CustomAxis = 3,
    }
}
