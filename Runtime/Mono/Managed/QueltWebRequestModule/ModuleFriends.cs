// The download handler modules derive their handlers from DownloadHandler, whose constructor and
// native field stay out of reach of scripts.
using System.Runtime.CompilerServices;

[assembly: InternalsVisibleTo("QueltEngine.QueltWebRequestTextureModule")]
[assembly: InternalsVisibleTo("QueltEngine.QueltWebRequestAudioModule")]
[assembly: InternalsVisibleTo("QueltEngine.QueltWebRequestWWWModule")]
