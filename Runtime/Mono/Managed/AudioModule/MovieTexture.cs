// A movie played into a texture: an Ogg Theora/Vorbis file, its sound through the clip the movie
// names. Stopping rewinds; the movie loads when first played.
namespace QueltEngine
{
    public sealed partial class MovieTexture : Texture
    {
        MovieTexture() {}

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
    }
}
