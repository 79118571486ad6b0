// An AI module whose NavMesh class lacks the frame's pre-update hook, as an assembly built
// against an older engine would ship it: the navigation binding tests load it in place of the
// module's own assembly. Its other member shows the class itself is found.
namespace QueltEngine.AI
{
    public static class NavMesh
    {
        public const int AllAreas = -1;
    }
}
