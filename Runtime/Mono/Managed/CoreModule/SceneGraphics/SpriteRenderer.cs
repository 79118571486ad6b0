// The two-dimensional renderer of one sprite: its sprite, draw and tile modes, size, colour, flips
// and mask interaction; the internal calls come with the sprite bindings' table.
namespace QueltEngine
{
    public enum SpriteDrawMode
    {
        Simple = 0,
        Sliced = 1,
        Tiled = 2,
    }

    public enum SpriteTileMode
    {
        Continuous = 0,
        Adaptive = 1,
    }

    public enum SpriteMaskInteraction
    {
        None = 0,
        VisibleInsideMask = 1,
        VisibleOutsideMask = 2,
    }

    public partial class SpriteRenderer : Renderer
    {
        public Sprite sprite
        {
            get { return GetSprite_INTERNAL(); }
            set { SetSprite_INTERNAL(value); }
        }

        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }

        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        internal Bounds GetSpriteBounds()
        {
            Bounds value;
            INTERNAL_CALL_GetSpriteBounds(this, out value);
            return value;
        }
    }
}
