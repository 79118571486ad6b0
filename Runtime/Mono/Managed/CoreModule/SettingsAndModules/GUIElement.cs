// The base of the legacy screen-space GUI components. Where an element sits on the screen is the
// GUI layer's answer; the internal calls are declared by the core bindings' tables.
namespace QueltEngine
{
    public abstract partial class GUIElement
    {
        /// Whether the screen point lies on the element placed in the whole screen.
        public bool HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition, null); }

        /// Whether the screen point lies on the element placed in the camera's pixel rectangle (the
        /// whole screen for null).
        public bool HitTest(Vector3 screenPosition, Camera camera) { return INTERNAL_CALL_HitTest(this, ref screenPosition, camera); }

        /// The element's rectangle on the screen, placed in the camera's pixel rectangle (the whole
        /// screen for null).
        public Rect GetScreenRect(Camera camera = null)
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, camera, out value);
            return value;
        }
    }
}
