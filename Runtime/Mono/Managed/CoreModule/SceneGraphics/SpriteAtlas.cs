// Sprite atlases as scripts see them: the manager's registration (and the request the engine
// raises for an atlas it needs) and an atlas's packed sprites, handed out as new copies; the
// internal calls come with the sprite atlas bindings' table.
namespace QueltEngine.U2D
{
    public partial class SpriteAtlasManager
    {
        static void RequestAtlas() {}
    }

    public partial class SpriteAtlas : Object
    {
        public int GetSprites(Sprite[] sprites, string name)
        {
            return GetSpritesByName(sprites, name);
        }
    }
}
