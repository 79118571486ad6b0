// The screen-space text element as scripts see it: its properties over the internal calls, whose
// declarations the build generates from the text module's binding table. Changes show at the next
// draw.
namespace QueltEngine
{
    public sealed partial class GUIText : GUIElement
    {
        public Vector2 pixelOffset
        {
            get
            {
                Vector2 value;
                Internal_GetPixelOffset(out value);
                return value;
            }
            set { INTERNAL_CALL_Internal_SetPixelOffset(this, ref value); }
        }

        public Color color
        {
            get
            {
                Color value;
                INTERNAL_get_color(out value);
                return value;
            }
            set { INTERNAL_set_color(ref value); }
        }
    }
}
