// The layout engine's managed entry points. Its internal calls come from the family's table; this
// player binds none of them, so calling one fails as a method without native implementation.
namespace QueltEngine.CSSLayout
{
    public static partial class Native
    {
        // The engine's measure callback enters managed code here; the class table reports it.
        static void CSSNodeMeasureInvoke() {}
    }
}
