// The mesh asset as scripts see it; its members come with the mesh bindings. Renderers and mesh
// filters already pass meshes by reference.
namespace QueltEngine
{
    public partial class Mesh : Object {}
}
