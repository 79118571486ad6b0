#pragma once
// The conversions between a script's List<UIVertex> and separate vertex streams (positions,
// colours, four texture coordinates, normals, tangents) and index lists. Every list is checked
// before anything is written: a null list raises ArgumentNullException, a list of another element
// type ArgumentException, and an index outside any input list ArgumentOutOfRangeException. Main
// thread (they write managed lists in place).
#include "Runtime/Mono/ScriptingTypes.h"

/// The vertex list becomes the vertices the indices select from the streams, one per index.
void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr uv2s, ScriptingObjectPtr uv3s,
    ScriptingObjectPtr normals, ScriptingObjectPtr tangents, ScriptingObjectPtr indices);
/// Each stream receives its field of every vertex.
void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
    ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr uv2s, ScriptingObjectPtr uv3s,
    ScriptingObjectPtr normals, ScriptingObjectPtr tangents);
/// The index list becomes 0, 1, ..., n - 1 for the n vertices.
void SplitUIIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices);
