// The camera component that finds the GUI element under a screen point.
namespace QueltEngine
{
    public sealed partial class GUILayer
    {
        /// The element under the screen point that this layer's camera draws nearest the viewer, or
        /// null.
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition); }
    }
}
