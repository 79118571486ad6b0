// Sprite atlases as scripts see them: the manager's registration (and the request the engine
// raises for an atlas it needs) and an atlas's packed sprites, handed out as new copies; the
// internal calls come with the sprite atlas bindings' table.
using System;

namespace QueltEngine.U2D
{
    public partial class SpriteAtlasManager
    {
        /// Raised once per tag when sprites need an atlas that is not registered: the handler
        /// loads one and hands it to the callback, which registers it.
        public static event Action<string, Action<SpriteAtlas>> atlasRequested = null;

        // Called by the engine; false when nobody listens.
        static bool RequestAtlas(string tag)
        {
            if (atlasRequested == null)
                return false;
            atlasRequested(tag, Register);
            return true;
        }
    }

    public partial class SpriteAtlas : Object
    {
        public int GetSprites(Sprite[] sprites, string name)
        {
            return GetSpritesByName(sprites, name);
        }
    }
}
