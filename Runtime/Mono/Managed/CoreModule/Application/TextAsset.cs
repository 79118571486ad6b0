// A text asset: its text up to the first NUL, and all of its bytes.
namespace QueltEngine
{
    public partial class TextAsset : Object
    {
        public TextAsset() { Internal_CreateTextAsset(this); }

        public override string ToString() { return text; }
    }
}
