/*
 * Applies each footprint hull in turn to the mesh, replacing every candidate polygon it overlaps
 * with the pieces left outside. A polygon is clipped to find its inside part, that part is
 * subtracted from its outline, and the merged pieces are appended with the same source. Cut
 * polygons gather in a dead range at the front, removed once per hull. A caller must check
 * limitExceeded as well as the result.
 */
#include "Runtime/Navigation/Carving/CarvePass.h"

#include <cstring>

#include "Runtime/Navigation/Carving/CarveMesh.h"
#include "Runtime/Navigation/Carving/FootprintSubtraction.h"

namespace
{
bool CarvePassIsCandidate(const CarveHull& hull, int32_t source)
{
    for (const int32_t polygon : hull.polygons)
    {
        // Matching by source rather than mesh index lets pieces made by an earlier hull be cut
        // again by a later one.
        if (polygon == source)
            return true;
    }
    return false;
}
} // namespace

bool CarveHulls(CarveMesh& mesh, const dynamic_array<CarveHull>& hulls)
{
    bool result = false;
    dynamic_array<Vector3f> inside(kMemTempAlloc);
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    dynamic_array<CarvePiece> pieces(kMemTempAlloc);
    inside.reserve(kClipTaggedMaxVertices);
    scratch.reserve(kClipTaggedMaxVertices);
    outline.reserve(6);
    pieces.reserve(12);
    int8_t tags[kClipTaggedMaxTags];

    for (const CarveHull& hull : hulls)
    {
        // The count is taken before any piece is appended, so a hull never tests its own pieces.
        const size_t count = mesh.polygons.size();
        size_t removed = 0;
        for (size_t j = 0; j < count; ++j)
        {
            const int32_t source = mesh.sourcePolygons[j];
            if (!CarvePassIsCandidate(hull, source))
                continue;
            mesh.GatherPositions(mesh.polygons[j], inside);
            if (!ClipTagged(inside, hull.planes.data(), int(hull.planes.size()), scratch, tags, mesh.tolerance))
            {
                mesh.limitExceeded = true;
                return result;
            }
            if (inside.empty())
                continue;
            // The positions are gathered again because inside was clipped in place and no longer
            // holds the whole polygon.
            mesh.GatherPositions(mesh.polygons[j], outline);
            SubtractInside(outline.data(), int(outline.size()), inside.data(), tags, int(inside.size()),
                hull.planes.data(), mesh.tolerance, pieces);
            MergePieces(pieces);

            // Retire polygon j: the front of the live range takes its slot, the dead front grows.
            if (removed != j)
            {
                // The slot at removed holds a polygon already tested and kept, so it may move to
                // j. With A B C D where B and D are cut, the array becomes A A C D, then A A C A,
                // and the live range starts at C.
                mesh.polygons[j] = mesh.polygons[removed];
                mesh.sourcePolygons[j] = mesh.sourcePolygons[removed];
            }
            ++removed;
            for (const CarvePiece& piece : pieces)
            {
                // Leaving here skips the removal below, so retired polygons are still in the
                // arrays; AddWeldedPolygon has set limitExceeded by then.
                if (!mesh.AddWeldedPolygon(piece.points, piece.count, source, 1))
                    return result;
            }
            result = true;
        }
        if (removed > 0)
        {
            const size_t left = mesh.polygons.size() - removed;
            // The ranges can overlap, hence memmove; both arrays shift by the same amount to stay
            // parallel.
            std::memmove(static_cast<void*>(mesh.polygons.data()), mesh.polygons.data() + removed,
                left * sizeof(CarvePolygon));
            std::memmove(mesh.sourcePolygons.data(), mesh.sourcePolygons.data() + removed, left * sizeof(int32_t));
            mesh.polygons.resize_uninitialized(left);
            mesh.sourcePolygons.resize_uninitialized(left);
        }
    }
    return result;
}
