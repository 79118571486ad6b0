// A texture placed on the screen with a tint, a pixel inset and nine-slice borders.
namespace QueltEngine
{
    public sealed partial class GUITexture
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        public Rect pixelInset
        {
            get { Rect value; INTERNAL_get_pixelInset(out value); return value; }
            set { INTERNAL_set_pixelInset(ref value); }
        }
    }
}
