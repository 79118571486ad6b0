#pragma once
// The stack of clip rectangles that GUI groups, scroll views and windows push while an OnGUI runs,
// with the GUI matrix (GUI.matrix) and an extra transform. It converts between screen coordinates
// and those of the innermost clip, rewrites the current event's mouse position and delta into
// them, and on a Repaint loads the device's projection so that (0, 0) lands at the innermost
// clip's top-left corner, and the clip-texture matrix the GUI shaders fade everything outside the
// clip with. One per GUI state (display). Main thread.
//
// Local coordinates of an entry are screen coordinates minus its screenRect position minus its
// scroll offset; the root entry's scroll offset cancels its position, so under the root local
// coordinates are screen coordinates.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct InputEvent;

/// One element of the clip stack.
struct GUIClipEntry
{
    /// The clip in screen coordinates, cut to the parent's screenRect.
    Rectf screenRect;
    /// The rectangle as pushed, in the parent's coordinates.
    Rectf rect;
    Vector2f scrollOffset;
    /// The parent's globalScrollOffset plus scrollOffset.
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
    /// The average length of the combined matrix's first two axes at the last Apply.
    float scale = 1.0f;
};

class GUIClipState
{
public:
    GUIClipState();

    /// Empties the stack and pushes the root; matrices and transform become the identity.
    void BeginOnGUI(InputEvent& event);
    /// Removes the root and puts the event back into screen coordinates; reports unbalanced pushes.
    void EndOnGUI(InputEvent& event);
    /// Empties the stack after an OnGUI that raised.
    void EndThroughException();

    /// Pushes a clip; `scrollOffset` may be corrected and is written back.
    void Push(InputEvent& event, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    /// Applies the innermost entry again; nothing on an empty stack.
    void Reapply(InputEvent& event);

    /// Refuses a matrix without inverse with an error.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    void SetTransform(InputEvent& event, const Matrix4x4f& transform, const Rectf& clipRect);

    Vector2f ClipPoint(const Vector2f& point) const;
    Vector2f UnclipPoint(const Vector2f& point) const;
    Rectf ClipRect(const Rectf& rect) const;
    Rectf UnclipRect(const Rectf& rect) const;

    /// The innermost rectangle as pushed / its screenRect; zero on an empty stack.
    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;
    /// The innermost entry's scale; 1 on an empty stack.
    float GetTopScale() const;

    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }
    const GUIClipEntry& GetEntry(int32_t index) const { return m_Entries[static_cast<size_t>(index)]; }
    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool GetEnabled() const { return m_Enabled != 0; }

private:
    void Apply(InputEvent& event, GUIClipEntry& entry);

    dynamic_array<GUIClipEntry> m_Entries;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Matrix4x4f m_CombinedMatrix;
    Matrix4x4f m_InverseCombinedMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    Rectf m_TransformClipRect;
    Matrix4x4f m_Transform;
    Matrix4x4f m_InverseTransform;
    int32_t m_Enabled = 0;
};

/// Maps the rectangle (in the current clip's coordinates) into the opaque interior of the clip
/// texture and stores the matrix on the device; a width or height of 0 gives an infinite scale.
void SetGUIClipRect(const Rectf& rect);
/// The clip-texture matrix SetGUIClipRect stores for a rectangle.
Matrix4x4f ComputeGUIClipTextureMatrix(const Rectf& rect);
/// (x, y, 0, 1) through the matrix, divided by w; (0, 0) when |w| is not above 1e-7.
Vector2f TransformGUIPoint(const Matrix4x4f& matrix, const Vector2f& point);
