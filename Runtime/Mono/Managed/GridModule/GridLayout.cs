// The grid components as scripts see them: the abstract cell layout that a Grid and a Tilemap
// answer, and the Grid itself. Their members come with the grid's script bindings.
namespace QueltEngine
{
    public abstract partial class GridLayout : Behaviour
    {
        public enum CellLayout
        {
            Rectangle = 0,
            Hexagon = 1,
            Isometric = 2,
            IsometricZAsY = 3,
        }

        public enum CellSwizzle
        {
            XYZ = 0,
            XZY = 1,
            YXZ = 2,
            YZX = 3,
            ZXY = 4,
            ZYX = 5,
        }
    }

    public sealed partial class Grid : GridLayout
    {
    }
}
