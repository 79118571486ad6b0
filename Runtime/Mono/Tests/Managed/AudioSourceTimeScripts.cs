// A script's read of a source's time, for the source binding tests: the time in the shortest form
// that reads back, or the type of the exception the read raised.
using System;
using System.Globalization;
using QueltEngine;

namespace QueltTests
{
    public static class AudioSourceTimeScript
    {
        public static string ReadTime(AudioSource source)
        {
            try
            {
                return source.time.ToString("R", CultureInfo.InvariantCulture);
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
