// The text mesh component as scripts see it: its properties over the internal calls, whose
// declarations the build generates from the text module's binding table.
namespace QueltEngine
{
    public sealed partial class TextMesh : Component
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
