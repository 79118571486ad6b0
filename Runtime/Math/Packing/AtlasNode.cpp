#include "Runtime/Math/Packing/AtlasNode.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
    // The largest float not above `length`. A child's extent is the distance from its near edge to
    // its far one, which from about 2^24 on a float rounded to the nearest can overshoot: the child
    // would reach past the split into its sibling, or past its parent into the parent's neighbour,
    // and rectangles placed in the two would overlap. Rounded down, every child stays inside its
    // share. Edges are measured in double, where sums and differences of floats of an atlas's
    // magnitudes are exact.
    float AtlasExtentBelow(double length)
    {
        float extent = static_cast<float>(length);
        if (static_cast<double>(extent) > length)
            extent = std::nextafter(extent, 0.0f);
        return extent;
    }

    // Split position of a side starting at `start`: the rectangle plus its padding, for
    // block-compressed atlases rounded up to whole 4-texel blocks so every placement starts on a
    // block boundary. Child 0 is to hold that much, measured back from the split and rounded down,
    // so from about 2^24 on the split is the first float from which it does: any split short of
    // that would lose the padding or the rectangle, and child 0 would refuse the very rectangle it
    // was split for.
    float AtlasSplitPosition(float start, float extent, float padding, bool alignTo4)
    {
        double v = static_cast<double>(extent) + static_cast<double>(padding);
        if (alignTo4)
            v = static_cast<double>((static_cast<int64_t>(v) + 3) & ~int64_t(3));
        const double exact = static_cast<double>(start) + v;
        float split = static_cast<float>(exact);
        if (static_cast<double>(split) < exact)
            split = std::nextafter(split, INFINITY);
        while (static_cast<double>(AtlasExtentBelow(static_cast<double>(split) - static_cast<double>(start))) < v)
            split = std::nextafter(split, INFINITY);
        return split;
    }
}

AtlasNode::~AtlasNode()
{
    DeleteChildren();
}

void* AtlasNode::operator new(size_t size)
{
    void* block = AllocateMemory(size, alignof(AtlasNode), kMemTexture);
    // The manager has reported the failure; a throwing new must not return null.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void AtlasNode::operator delete(void* block)
{
    FreeMemory(block, kMemTexture);
}

void AtlasNode::InitRoot(float width, float height)
{
    Reset();
    m_X = 0.0f;
    m_Y = 0.0f;
    m_Width = width;
    m_Height = height;
    m_EdgeFlags = kAtlasEdgeAll;
}

void AtlasNode::Reset()
{
    DeleteChildren();
    m_Used = false;
    m_EdgeFlags = 0;
}

void AtlasNode::DeleteChildren()
{
    for (AtlasNode*& child : m_Child)
    {
        delete child;
        child = nullptr;
    }
}

AtlasNode* AtlasNode::Insert(float& width, float& height, bool alignTo4, bool allowShrink, float padX, float padY)
{
    // Iterative over splits: after a split the search continues in child 0 of the new pair, which is
    // a plain tail step, so only the descent into existing children recurses.
    AtlasNode* node = this;
    for (;;)
    {
        if (!node->IsLeaf())
        {
            if (AtlasNode* leaf = node->m_Child[0]->Insert(width, height, alignTo4, allowShrink, padX, padY))
                return leaf;
            node = node->m_Child[1];
            continue;
        }
        if (node->m_Used)
            return nullptr;

        if (allowShrink)
        {
            // Only a node spanning the whole atlas in a direction can tell the rectangle is too big for
            // any atlas; scaling both sides by the same factor keeps the aspect ratio.
            float hScale = 1.0f;
            float vScale = 1.0f;
            if ((node->m_EdgeFlags & (kAtlasEdgeLeft | kAtlasEdgeRight)) == (kAtlasEdgeLeft | kAtlasEdgeRight) && width > node->m_Width)
                hScale = node->m_Width / width;
            if ((node->m_EdgeFlags & (kAtlasEdgeBottom | kAtlasEdgeTop)) == (kAtlasEdgeBottom | kAtlasEdgeTop) && height > node->m_Height)
                vScale = node->m_Height / height;
            const float scale = std::min(hScale, vScale);
            width *= scale;
            height *= scale;
            // Side / (side / atlas) can round a hair above the atlas; the side that set the scale is
            // held to the atlas, or the padding on that border could never be forgiven and every
            // fresh atlas would refuse the rectangle again.
            if (scale < 1.0f && scale == hScale)
                width = std::min(width, node->m_Width);
            if (scale < 1.0f && scale == vScale)
                height = std::min(height, node->m_Height);
        }

        // Against the atlas's right or top border no gap to a neighbour is needed, so the padding on
        // that side may shrink to whatever room is left. The half-unit tolerance forgives only
        // padding: a rectangle wider or taller than its leaf would reach into the neighbour.
        bool overflowX = width > node->m_Width - padX + 0.5f || width > node->m_Width;
        if (overflowX && (node->m_EdgeFlags & kAtlasEdgeRight) != 0 && node->m_Width >= width)
        {
            overflowX = false;
            padX = node->m_Width - width;
        }
        bool overflowY = height > node->m_Height - padY + 0.5f || height > node->m_Height;
        if (overflowY && (node->m_EdgeFlags & kAtlasEdgeTop) != 0 && node->m_Height >= height)
        {
            overflowY = false;
            padY = node->m_Height - height;
        }
        if (overflowX || overflowY)
            return nullptr;

        const float slackX = node->m_Width - width;
        const float slackY = node->m_Height - height;
        const bool fitsSnugly = slackX <= std::max(2.0f * padX, 1e-5f) && slackY <= std::max(2.0f * padY, 1e-5f);
        const bool fitsInBlock = alignTo4 && slackX < 4.0f && slackY < 4.0f;
        if (fitsSnugly || fitsInBlock)
        {
            node->m_Used = true;
            return node;
        }

        // The far edges exactly: a float sum could round past them.
        const double right = static_cast<double>(node->m_X) + static_cast<double>(node->m_Width);
        const double top = static_cast<double>(node->m_Y) + static_cast<double>(node->m_Height);
        const bool acrossX = slackX > slackY;
        const float split = acrossX ? AtlasSplitPosition(node->m_X, width, padX, alignTo4)
                                    : AtlasSplitPosition(node->m_Y, height, padY, alignTo4);
        // At fractional positions (left by scaled sizes), and at large ones where floats are sparse,
        // rounding can leave a slack just above the snug tolerance while the split lands on the
        // node's far edge, or child 0's extent rounds back to the node's own: child 0 would be the
        // node again and the split would repeat forever. The rectangle then fills the node up to
        // rounding in the larger-slack direction, and so in both, so the node is taken as it is.
        const float firstExtent = AtlasExtentBelow(static_cast<double>(split) - static_cast<double>(acrossX ? node->m_X : node->m_Y));
        if (static_cast<double>(split) >= (acrossX ? right : top) || firstExtent >= (acrossX ? node->m_Width : node->m_Height))
        {
            node->m_Used = true;
            return node;
        }

        AtlasNode* first = new AtlasNode();
        AtlasNode* second = new AtlasNode();
        node->m_Child[0] = first;
        node->m_Child[1] = second;
        if (acrossX)
        {
            const float splitX = split;
            first->m_X = node->m_X;
            first->m_Y = node->m_Y;
            first->m_Width = firstExtent;
            first->m_Height = node->m_Height;
            first->m_EdgeFlags = node->m_EdgeFlags & (kAtlasEdgeBottom | kAtlasEdgeTop | kAtlasEdgeLeft);
            second->m_X = splitX;
            second->m_Y = node->m_Y;
            second->m_Width = AtlasExtentBelow(right - static_cast<double>(splitX));
            second->m_Height = node->m_Height;
            second->m_EdgeFlags = node->m_EdgeFlags & (kAtlasEdgeBottom | kAtlasEdgeTop | kAtlasEdgeRight);
        }
        else
        {
            const float splitY = split;
            first->m_X = node->m_X;
            first->m_Y = node->m_Y;
            first->m_Width = node->m_Width;
            first->m_Height = firstExtent;
            first->m_EdgeFlags = node->m_EdgeFlags & (kAtlasEdgeLeft | kAtlasEdgeRight | kAtlasEdgeBottom);
            second->m_X = node->m_X;
            second->m_Y = splitY;
            second->m_Width = node->m_Width;
            second->m_Height = AtlasExtentBelow(top - static_cast<double>(splitY));
            second->m_EdgeFlags = node->m_EdgeFlags & (kAtlasEdgeLeft | kAtlasEdgeRight | kAtlasEdgeTop);
        }
        node = first;
    }
}
