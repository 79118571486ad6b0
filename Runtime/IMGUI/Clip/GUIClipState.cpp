/*
 * Turns the clip stack, the GUI matrix and the extra transform into the event's local mouse
 * position, the visible rectangle and, on a Repaint, the device's projection. BeginOnGUI has to
 * run first: it saves the mouse in screen coordinates and pushes the root that Push needs as a
 * parent. Push, Pop, SetMatrix and SetTransform change their part of the state and then pass the
 * innermost entry to Apply, which derives the rest. Apply starts from the saved screen position
 * rather than from the event, so running it repeatedly accumulates nothing. EndOnGUI restores the
 * event and empties the stack, while EndThroughException only empties it.
 */
#include "Runtime/IMGUI/Clip/GUIClipState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
const char* const kGUIClipSource = "Runtime/IMGUI/Clip/GUIClipState.cpp";
// Spans -10000 to 30000 on both axes. BeginOnGUI's root scroll offset of 10000 has to stay the
// negated origin, or coordinates under the root would no longer equal screen coordinates.
constexpr Rectf kGUIClipRootRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);

// Only logs, so the caller has to leave by itself: Push and Pop return with the stack unchanged,
// and SetMatrix keeps the old matrix.
void ReportGUIClipError(const char* message)
{
    ReportLogEntry(message, 0, kGUIClipSource, 0, kLogModeError);
}

Matrix4x4f MakeGUIClipIdentity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

// The x and y of (x, y, 0, 1) through the matrix without the division by w.
Vector2f TransformGUIPointAffine(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

// With a clip at x = 10 and no scroll, a point at 50 becomes 40. A negative scroll offset, as Push
// produces for a cut left edge, raises the local coordinate.
Vector2f MakeGUIClipLocal(const GUIClipEntry& entry, const Vector2f& p)
{
    return Vector2f(p.x - entry.screenRect.x - entry.scrollOffset.x, p.y - entry.screenRect.y - entry.scrollOffset.y);
}

bool IsGUIClipEventType(const InputEvent& event, InputEventType type)
{
    return event.type == type;
}
} // namespace

// The point's z is 0, so the matrix's third column plays no part. For an affine matrix w is 1 and
// the result equals TransformGUIPointAffine's; the two differ only under a projective matrix.
Vector2f TransformGUIPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

Matrix4x4f ComputeGUIClipTextureMatrix(const Rectf& rect)
{
    Matrix4x4f matrix = MakeGUIClipIdentity();
    const float infinity = std::numeric_limits<float>::infinity();
    // Maps the left edge to 0.0625 and the right edge to 0.9375, a span of 0.875. For x = 10 and
    // width 100 the scale is 0.00875 and the translation 0.0625 - 0.0875 = -0.025, so 110 gives
    // 0.9625 - 0.025 = 0.9375. Negative sizes, which Apply can produce for disjoint rectangles,
    // take the infinite branch like zero.
    const float scaleX = rect.width > 0.0f ? 0.875f / rect.width : infinity;
    const float scaleY = rect.height > 0.0f ? 0.875f / rect.height : infinity;
    matrix.Set(0, 0, scaleX);
    matrix.Set(1, 1, scaleY);
    // The third row ignores its input and yields a constant 1.
    matrix.Set(2, 2, 0.0f);
    matrix.Set(0, 3, 0.0625f - rect.x * scaleX);
    matrix.Set(1, 3, 0.0625f - rect.y * scaleY);
    matrix.Set(2, 3, 1.0f);
    return matrix;
}

void SetGUIClipRect(const Rectf& rect)
{
    GetGUIDeviceTarget().SetClipTextureMatrix(ComputeGUIClipTextureMatrix(rect));
}

// The stack starts empty, so until BeginOnGUI the conversions return zero and a Push is refused.
GUIClipState::GUIClipState()
    : m_Entries(kMemEditorGui)
    , m_Matrix(MakeGUIClipIdentity())
    , m_InverseMatrix(MakeGUIClipIdentity())
    , m_CombinedMatrix(MakeGUIClipIdentity())
    , m_InverseCombinedMatrix(MakeGUIClipIdentity())
    , m_Transform(MakeGUIClipIdentity())
    , m_InverseTransform(MakeGUIClipIdentity())
{
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    // Both positions are taken before Apply overwrites the event's. They stay fixed until the next
    // BeginOnGUI, and EndOnGUI rebuilds the event from them.
    m_AbsoluteMousePosition = event.mousePosition;
    m_AbsoluteLastMousePosition = Vector2f(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
    m_Transform = m_InverseTransform = m_Matrix = m_InverseMatrix = m_CombinedMatrix = m_InverseCombinedMatrix = MakeGUIClipIdentity();
    m_Entries.clear();
    GUIClipEntry root;
    root.screenRect = kGUIClipRootRect;
    root.rect = kGUIClipRootRect;
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    m_Entries.push_back(root);
    // Apply reads this rectangle for the visible area, so it has to be set before the call below.
    // The root's own extent means no extra limit.
    m_TransformClipRect = kGUIClipRootRect;
    Apply(event, m_Entries.back());
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    if (m_Entries.empty())
    {
        ReportGUIClipError("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
        return;
    }
    // Clips left open are reported only when the event is still live; a Used or Ignore event ends
    // quietly whatever the stack holds.
    const bool usedOrIgnored = IsGUIClipEventType(event, InputEventType::Used) || IsGUIClipEventType(event, InputEventType::Ignore);
    if (m_Entries.size() > 1 && !usedOrIgnored)
        ReportGUIClipError("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    // Clips left open are dropped with the root, so no stale clip outlives the OnGUI.
    m_Entries.clear();
    // The difference of the saved positions gives back the delta that came in, for the wheel too,
    // whatever Apply wrote in between.
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = Vector2f(m_AbsoluteMousePosition.x - m_AbsoluteLastMousePosition.x, m_AbsoluteMousePosition.y - m_AbsoluteLastMousePosition.y);
}

// Neither restores the event nor reports open clips. The matrices also keep their last values
// until BeginOnGUI resets them.
void GUIClipState::EndThroughException()
{
    m_Entries.clear();
}

void GUIClipState::Push(InputEvent& event, const Rectf& r, Vector2f& scroll, const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Entries.empty())
    {
        ReportGUIClipError("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = m_Entries.back();
    // r is in the parent's local coordinates; adding the parent's position and scroll offset
    // undoes MakeGUIClipLocal.
    float x1 = r.x + parent.screenRect.x + parent.scrollOffset.x;
    float y1 = r.y + parent.screenRect.y + parent.scrollOffset.y;
    // The far edges are taken before x1 and y1 move to the parent's edge, otherwise a cut on the
    // left would push the right edge outwards.
    const float x2 = x1 + r.width;
    const float y2 = y1 + r.height;
    // What is cut off at the left goes into the scroll offset, so the content keeps its place.
    // With the parent at 100 and r.x = -30, x1 is 70; scroll.x drops by 30 and x1 becomes 100.
    // Screen x 100 is then local 100 - 100 + 30 = 30, the first column still showing.
    if (x1 < parent.screenRect.x)
    {
        scroll.x += x1 - parent.screenRect.x;
        x1 = parent.screenRect.x;
    }
    if (y1 < parent.screenRect.y)
    {
        scroll.y += y1 - parent.screenRect.y;
        y1 = parent.screenRect.y;
    }
    // The inner max keeps the size at 0 or above when the rectangle lies wholly past the parent's
    // far edge.
    const float w = std::max(std::min(parent.screenRect.GetXMax(), x2), x1) - x1;
    const float h = std::max(std::min(parent.screenRect.GetYMax(), y2), y1) - y1;

    GUIClipEntry entry;
    entry.rect = r;
    if (!resetOffset)
    {
        entry.screenRect = Rectf(x1, y1, w, h);
        entry.scrollOffset = scroll;
        entry.globalScrollOffset = Vector2f(parent.globalScrollOffset.x + scroll.x, parent.globalScrollOffset.y + scroll.y);
        entry.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    }
    else
    {
        // The clip undoes the GUI matrix's scale, so that content drawn under a scaled matrix is
        // clipped at the rectangle the script asked for.
        const float kx = 1.0f / (m_Matrix.Get(0, 0) + 0.000001f);
        const float ky = 1.0f / (m_Matrix.Get(1, 1) + 0.000001f);
        // Shrinks around the centre: at a scale of 2, kx is about 0.5, and a clip 100 wide at x1 =
        // 0 becomes 50 wide at 25.
        entry.screenRect = Rectf(x1 + (1.0f - kx) * w * 0.5f, y1 + (1.0f - ky) * h * 0.5f, w * kx, h * ky);
        // Replaces the scroll offset passed in, including the corrections made above, so the
        // caller gets back the matrix's translation.
        scroll = Vector2f(m_Matrix.Get(0, 3) * kx, m_Matrix.Get(1, 3) * ky);
        entry.scrollOffset = scroll;
        entry.globalScrollOffset = Vector2f(parent.globalScrollOffset.x + scroll.x, parent.globalScrollOffset.y + scroll.y);
        // Does not build on the parent's renderOffset. The screenRect position cancels in Apply's
        // offset, which leaves minus the sum of the given render offset and the scroll.
        entry.renderOffset = Vector2f(renderOffset.x + entry.screenRect.x + scroll.x, renderOffset.y + entry.screenRect.y + scroll.y);
    }
    // A placeholder: Apply receives the element inside the stack and writes the real scale into
    // it.
    entry.scale = 1.0f;
    m_Entries.push_back(entry);
    Apply(event, m_Entries.back());
}

void GUIClipState::Pop(InputEvent& event)
{
    // The root may not be popped here; only EndOnGUI and EndThroughException remove it, so a
    // surplus Pop leaves the later calls a parent.
    if (m_Entries.size() < 2)
    {
        ReportGUIClipError("Invalid GUIClip stack popping");
        return;
    }
    m_Entries.pop_back();
    // The parent's mouse position, visible rectangle and projection are not stored, so they have
    // to be derived again.
    Apply(event, m_Entries.back());
}

void GUIClipState::Reapply(InputEvent& event)
{
    if (!m_Entries.empty())
        Apply(event, m_Entries.back());
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // Inverts into a local, so that a refused matrix leaves both m_Matrix and m_InverseMatrix as
    // they were.
    Matrix4x4f inverse;
    if (!matrix.Invert(inverse))
    {
        ReportGUIClipError("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    // On an empty stack the pair is only stored, and the next BeginOnGUI resets it to the
    // identity.
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Entries.empty())
        Apply(event, m_Entries.back());
}

void GUIClipState::SetTransform(InputEvent& event, const Matrix4x4f& transform, const Rectf& clipRect)
{
    if (m_Entries.empty())
        return;
    m_TransformClipRect = clipRect;
    m_Transform = transform;
    // A transform without inverse keeps the last inverse: the texture draws only need a usable one.
    Matrix4x4f inverse;
    if (transform.Invert(inverse))
        m_InverseTransform = inverse;
    // The texture draws get the transform at once and for every event type, unlike the projection,
    // which waits for a Repaint.
    GetGUIDeviceTarget().SetDrawTextureTransform(m_Transform, m_InverseTransform);
    Apply(event, m_Entries.back());
}

// Expects the innermost entry of m_Entries and writes its scale. The combined matrix and its
// inverse come first because the hit test, the visible rectangle and the projection all read them.
void GUIClipState::Apply(InputEvent& event, GUIClipEntry& entry)
{
    // Points are column vectors, so the GUI matrix acts first and the extra transform second.
    m_CombinedMatrix = m_Transform * m_Matrix;
    const float axisX = std::sqrt(m_CombinedMatrix.Get(0, 0) * m_CombinedMatrix.Get(0, 0) + m_CombinedMatrix.Get(1, 0) * m_CombinedMatrix.Get(1, 0) +
        m_CombinedMatrix.Get(2, 0) * m_CombinedMatrix.Get(2, 0));
    const float axisY = std::sqrt(m_CombinedMatrix.Get(0, 1) * m_CombinedMatrix.Get(0, 1) + m_CombinedMatrix.Get(1, 1) * m_CombinedMatrix.Get(1, 1) +
        m_CombinedMatrix.Get(2, 1) * m_CombinedMatrix.Get(2, 1));
    // Scales of 2 in x and 1 in y give 1.5.
    entry.scale = (axisX + axisY) * 0.5f;
    // SetTransform accepts a transform without inverse, so the product can lack one even though
    // m_Matrix never does.
    if (!m_CombinedMatrix.Invert(m_InverseCombinedMatrix))
        m_InverseCombinedMatrix = MakeGUIClipIdentity();

    if (!m_Entries.empty())
    {
        const Vector2f untransformed = TransformGUIPointAffine(m_InverseTransform, m_AbsoluteMousePosition);
        event.mousePosition = MakeGUIClipLocal(entry, TransformGUIPoint(m_InverseMatrix, untransformed));
        // screenRect lies in the space before both matrices, so the mouse is taken back through
        // their combined inverse for the test.
        m_Enabled = entry.screenRect.Contains(TransformGUIPoint(m_InverseCombinedMatrix, m_AbsoluteMousePosition)) ? 1 : 0;
        // The wheel's delta is its amount, not a motion.
        if (event.type != InputEventType::ScrollWheel)
        {
            const Vector2f last = MakeGUIClipLocal(entry, TransformGUIPoint(m_InverseMatrix, m_AbsoluteLastMousePosition));
            event.delta = Vector2f(event.mousePosition.x - last.x, event.mousePosition.y - last.y);
        }
    }

    // All four corners are needed: under a rotation any of them can be the extreme one, and the
    // result is their bounding box.
    const Vector2f corners[4] = {
        Vector2f(m_TransformClipRect.x, m_TransformClipRect.y),
        Vector2f(m_TransformClipRect.GetXMax(), m_TransformClipRect.y),
        Vector2f(m_TransformClipRect.x, m_TransformClipRect.GetYMax()),
        Vector2f(m_TransformClipRect.GetXMax(), m_TransformClipRect.GetYMax()),
    };
    Vector2f low = TransformGUIPointAffine(m_InverseCombinedMatrix, corners[0]);
    Vector2f high = low;
    for (const Vector2f& corner : corners)
    {
        const Vector2f p = TransformGUIPointAffine(m_InverseCombinedMatrix, corner);
        low = Vector2f(std::min(low.x, p.x), std::min(low.y, p.y));
        high = Vector2f(std::max(high.x, p.x), std::max(high.y, p.y));
    }
    low = MakeGUIClipLocal(entry, low);
    high = MakeGUIClipLocal(entry, high);
    // In local coordinates the clip runs from -scrollOffset to its size minus scrollOffset. A
    // rectangle 100 wide with 20 cut off at the left has a scroll of -20 and a screen width of 80,
    // so it shows 20 to 100. The width turns negative when the transform's rectangle misses the
    // clip.
    m_VisibleRect.x = std::max(low.x, -entry.scrollOffset.x);
    m_VisibleRect.width = std::min(high.x, entry.screenRect.width - entry.scrollOffset.x) - m_VisibleRect.x;
    m_VisibleRect.y = std::max(low.y, -entry.scrollOffset.y);
    m_VisibleRect.height = std::min(high.y, entry.screenRect.height - entry.scrollOffset.y) - m_VisibleRect.y;

    // Everything above serves all events; from here on the device is changed, which only a Repaint
    // may do.
    if (event.type != InputEventType::Repaint)
        return;
    GUIDeviceTarget& device = GetGUIDeviceTarget();
    // A mirroring GUI matrix makes kx or ky negative in Push's reset branch, and with it the size.
    const float w = std::max(entry.screenRect.width, 0.0f);
    const float h = std::max(entry.screenRect.height, 0.0f);
    const Vector2f offset(entry.screenRect.x - entry.renderOffset.x, entry.screenRect.y - entry.renderOffset.y);
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    // An active render texture wins over the display. If neither size is known, the device keeps
    // its previous projection and clip matrix.
    if (!device.GetActiveRenderTextureSize(targetWidth, targetHeight) &&
        !device.GetDisplayRenderingSize(event.displayIndex, targetWidth, targetHeight))
        return;
    if (targetWidth <= 0 || targetHeight <= 0)
        return;
    // The viewport covers the whole target while the ortho range is only one clip wide, so
    // positions are scaled by clip over target. For the root on a target 640 wide, sx = 40000 /
    // 640 = 62.5. Local 0 goes to 62.5 * -10000 = -625000, which equals q.x and lands on the left
    // edge; local 640 goes to -585000, which is q.x + 40000, the right edge.
    const float sx = w / static_cast<float>(targetWidth);
    const float sy = h / static_cast<float>(targetHeight);
    const Vector2f p = TransformGUIPoint(m_CombinedMatrix, offset);
    Matrix4x4f scaleAndMove = MakeGUIClipIdentity();
    scaleAndMove.Set(0, 0, sx);
    scaleAndMove.Set(1, 1, sy);
    scaleAndMove.Set(0, 3, sx * p.x);
    scaleAndMove.Set(1, 3, sy * p.y);
    Vector2f q = TransformGUIPoint(m_CombinedMatrix, Vector2f(-entry.scrollOffset.x, -entry.scrollOffset.y));
    q.x *= sx;
    q.y *= sy;
    // Points per pixel are 1 in the player: every hand-over resets the state's factor to 1.
    const float pixelsPerPoint = 1.0f;
    Matrix4x4f ortho;
    // The larger y is passed as the bottom, so y grows downwards as GUI coordinates do.
    ortho.SetOrtho(q.x, q.x + entry.screenRect.width / pixelsPerPoint, q.y + entry.screenRect.height / pixelsPerPoint, q.y, -1.0f, 100.0f);
    // Read from right to left: GUI matrix and transform, then scale and move, then the ortho
    // range.
    device.LoadGUIProjection(targetWidth, targetHeight, ortho * scaleAndMove * m_CombinedMatrix);
    SetGUIClipRect(m_VisibleRect);
}

Vector2f GUIClipState::ClipPoint(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0f, 0.0f);
    return MakeGUIClipLocal(m_Entries.back(), TransformGUIPoint(m_InverseMatrix, point));
}

// The matrix is applied first, and the clip's position and scroll offset are then added unscaled.
Vector2f GUIClipState::UnclipPoint(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& entry = m_Entries.back();
    const Vector2f p = TransformGUIPoint(m_Matrix, point);
    return Vector2f(p.x + entry.screenRect.x + entry.scrollOffset.x, p.y + entry.screenRect.y + entry.scrollOffset.y);
}

Rectf GUIClipState::ClipRect(const Rectf& rect) const
{
    if (m_Entries.empty())
        return Rectf();
    const Vector2f position = ClipPoint(rect.GetPosition());
    // The size is the difference of two mapped corners, in which the clip's offset has no part. At
    // a scale of 2, a width of 100 becomes 50.
    const Vector2f a = TransformGUIPoint(m_InverseMatrix, rect.GetPosition());
    const Vector2f b = TransformGUIPoint(m_InverseMatrix, Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(position.x, position.y, b.x - a.x, b.y - a.y);
}

Rectf GUIClipState::UnclipRect(const Rectf& rect) const
{
    if (m_Entries.empty())
        return Rectf();
    const Vector2f position = UnclipPoint(rect.GetPosition());
    // Maps both corners as ClipRect does, but through the forward matrix, so a width of 50 at a
    // scale of 2 becomes 100.
    const Vector2f a = TransformGUIPoint(m_Matrix, rect.GetPosition());
    const Vector2f b = TransformGUIPoint(m_Matrix, Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(position.x, position.y, b.x - a.x, b.y - a.y);
}

Rectf GUIClipState::GetTopRect() const
{
    return m_Entries.empty() ? Rectf() : m_Entries.back().rect;
}

Rectf GUIClipState::GetTopmostRect() const
{
    return m_Entries.empty() ? Rectf() : m_Entries.back().screenRect;
}

float GUIClipState::GetTopScale() const
{
    return m_Entries.empty() ? 1.0f : m_Entries.back().scale;
}
