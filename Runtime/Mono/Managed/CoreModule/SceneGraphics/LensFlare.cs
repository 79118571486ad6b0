// A lens flare as scripts see it; its colour crosses by reference.
namespace QueltEngine
{
    public sealed partial class LensFlare : Behaviour
    {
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
