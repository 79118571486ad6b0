// What scripts ask of the running player itself.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public partial class Application
    {
        // Quit (at the end of this frame) is bound by the core bindings' tables.
    }
}
