// The component that sorts the renderers below it as one group: its sorting layer and order, and
// what the sorting pass computed; the internal calls come with the sorting group bindings' table.
namespace QueltEngine.Rendering
{
    public partial class SortingGroup : Behaviour
    {
    }
}
