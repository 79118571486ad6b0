// The layout engine's managed side. The family's internal calls are left out of this player's
// assembly, which has no layout engine to forward them to; the class keeps the callback that the
// class table reports.
namespace QueltEngine.CSSLayout
{
    public static partial class Native
    {
        // The engine's measure callback enters managed code here; the class table reports it.
        static void CSSNodeMeasureInvoke() {}
    }
}
