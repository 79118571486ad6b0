// A shader pass's tag name as the render pipeline names passes to draw: the tag's ID, registered
// on first use.
namespace QueltEngine.Experimental.Rendering
{
    public partial struct ShaderPassName
    {
        private int nameIndex;

        public ShaderPassName(string name)
        {
            nameIndex = Init(name);
        }

        internal int id { get { return nameIndex; } }
    }
}
