// Where a redirect leads, asked by the engine on the main thread: an absolute Location replaces
// the URL, a relative one is resolved against the URL that answered.
using System;

namespace QueltEngineInternal
{
    internal static class WebRequestUtils
    {
        internal static string RedirectTo(string baseUri, string redirectUri)
        {
            Uri absolute;
            // The runtime reads "/path" as an absolute file name on this system: a Location that
            // starts with '/' is always relative to the server that answered.
            if (!redirectUri.StartsWith("/", StringComparison.Ordinal) && Uri.TryCreate(redirectUri, UriKind.Absolute, out absolute))
                return absolute.AbsoluteUri;
            return new Uri(new Uri(baseUri, UriKind.Absolute), redirectUri).AbsoluteUri;
        }
    }
}
