// The components that play and hear sound. Their engine side lives in the audio module; here they
// are the types the engine hands to scripts.
namespace QueltEngine
{
    public partial class AudioBehaviour : Behaviour
    {
    }

    public sealed partial class AudioSource : AudioBehaviour
    {
    }
}
