// The canvas group as scripts see it; its properties are the generated internal calls.
namespace QueltEngine
{
    public sealed partial class CanvasGroup : Behaviour
    {
        public bool IsRaycastLocationValid(Vector2 sp, Camera eventCamera)
        {
            return blocksRaycasts;
        }
    }
}
