// A script's text generator: one native layout record, made with the generator and freed by
// Dispose (or the finalizer), filled by Populate and read as counts, arrays or lists the caller
// keeps. The extern declarations come from the text module's binding table.
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    public sealed partial class TextGenerator : IDisposable
    {
        // The native record; the engine reads it as the object's first field.
        internal IntPtr m_Ptr;

        public TextGenerator() { Init(); }

        ~TextGenerator() { Dispose_cpp(); }

        public void Dispose()
        {
            Dispose_cpp();
            GC.SuppressFinalize(this);
        }

        public Rect rectExtents
        {
            get
            {
                Rect value;
                INTERNAL_get_rectExtents(out value);
                return value;
            }
        }

        public IList<UIVertex> verts { get { return GetVerticesArray(); } }
        public IList<UICharInfo> characters { get { return GetCharactersArray(); } }
        public IList<UILineInfo> lines { get { return GetLinesArray(); } }

        /// Lays the text out; false when nothing could be generated (the error bits tell why).
        public bool Populate(string str, TextGenerationSettings settings)
        {
            int error;
            return Populate(str, settings, out error);
        }

        public bool Populate(string str, TextGenerationSettings settings, out int error)
        {
            Color color = settings.color;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref color, settings.fontSize, settings.fontStyle,
                settings.scaleFactor, settings.lineSpacing, settings.generationExtents.x, settings.generationExtents.y,
                settings.pivot.x, settings.pivot.y, settings.richText, settings.resizeTextForBestFit, settings.resizeTextMinSize,
                settings.resizeTextMaxSize, settings.verticalOverflow, settings.horizontalOverflow, settings.updateBounds,
                settings.textAnchor, settings.generateOutOfBounds, settings.alignByGeometry, out error);
        }

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }
    }
}
