/*
 * Keeps all nodes in one growable array addressed by index, with unused nodes chained through
 * their parent field. Inserting or moving a proxy links its leaf beside a chosen sibling under a
 * freshly taken parent node, and removing one splices that parent out again. While ancestors
 * remain, both then climb to the root, rotating and refitting each node on the way. Taking a node
 * can reallocate the array, so code around it holds indices, not pointers.
 */
#include "Runtime/2D/Solver/Collision/AabbTree.h"

#include <cstring>

#include "Runtime/2D/Solver/Common/SolverAlloc.h"

namespace solver2d
{
b2AabbTree::Stack::~Stack()
{
    if (m_Data != m_Local)
        b2Free(m_Data);
}

// Doubles the capacity when full: a 257th live entry moves the 256 inline ones to a heap block of
// 512. The inline array must never reach b2Free, hence the test on old here and on m_Data in the
// destructor.
void b2AabbTree::Stack::Push(int32_t value)
{
    if (m_Count == m_Capacity)
    {
        int32_t* old = m_Data;
        m_Capacity *= 2;
        m_Data = static_cast<int32_t*>(b2Alloc(m_Capacity * static_cast<int32_t>(sizeof(int32_t))));
        std::memcpy(m_Data, old, sizeof(int32_t) * static_cast<size_t>(m_Count));
        if (old != m_Local)
            b2Free(old);
    }
    m_Data[m_Count++] = value;
}

b2AabbTree::b2AabbTree()
{
    m_Root = kNullNode;
    m_NodeCapacity = 16;
    m_NodeCount = 0;
    m_Nodes = static_cast<Node*>(b2Alloc(m_NodeCapacity * static_cast<int32_t>(sizeof(Node))));
    std::memset(m_Nodes, 0, sizeof(Node) * static_cast<size_t>(m_NodeCapacity));
    for (int32_t i = 0; i < m_NodeCapacity - 1; ++i)
    {
        m_Nodes[i].parent = i + 1;
        m_Nodes[i].height = -1;
    }
    m_Nodes[m_NodeCapacity - 1].parent = kNullNode;
    m_Nodes[m_NodeCapacity - 1].height = -1;
    m_FreeList = 0;
}

b2AabbTree::~b2AabbTree()
{
    b2Free(m_Nodes);
}

// Pops the head of the free list. An empty list means every node is in use, so m_NodeCount equals
// the old capacity: the copy keeps them all, and the first growth chains the new nodes 16 to 31.
// The box is left unset for the caller to fill.
int32_t b2AabbTree::TakeNode()
{
    if (m_FreeList == kNullNode)
    {
        Node* old = m_Nodes;
        m_NodeCapacity *= 2;
        m_Nodes = static_cast<Node*>(b2Alloc(m_NodeCapacity * static_cast<int32_t>(sizeof(Node))));
        std::memcpy(m_Nodes, old, sizeof(Node) * static_cast<size_t>(m_NodeCount));
        b2Free(old);
        for (int32_t i = m_NodeCount; i < m_NodeCapacity - 1; ++i)
        {
            m_Nodes[i].parent = i + 1;
            m_Nodes[i].height = -1;
        }
        m_Nodes[m_NodeCapacity - 1].parent = kNullNode;
        m_Nodes[m_NodeCapacity - 1].height = -1;
        m_FreeList = m_NodeCount;
    }
    int32_t nodeId = m_FreeList;
    Node& node = m_Nodes[nodeId];
    m_FreeList = node.parent;
    node.parent = kNullNode;
    node.child1 = kNullNode;
    node.child2 = kNullNode;
    node.height = 0;
    node.userData = nullptr;
    ++m_NodeCount;
    return nodeId;
}

// Overwrites parent with the free-list link, so callers must read the tree links they need first.
// The next TakeNode hands out this same id.
void b2AabbTree::FreeNode(int32_t nodeId)
{
    m_Nodes[nodeId].parent = m_FreeList;
    m_Nodes[nodeId].height = -1;
    m_FreeList = nodeId;
    --m_NodeCount;
}

// The margin turns an extent of 0 to 1 into -0.1 to 1.1, so small moves need no relinking. The box
// must be set before LinkLeaf, which reads it to choose a sibling.
int32_t b2AabbTree::InsertProxy(const b2Bounds& bounds, void* userData)
{
    int32_t proxyId = TakeNode();
    b2Vec2 margin = {kFatMargin, kFatMargin};
    m_Nodes[proxyId].bounds.lowerBound = bounds.lowerBound - margin;
    m_Nodes[proxyId].bounds.upperBound = bounds.upperBound + margin;
    m_Nodes[proxyId].userData = userData;
    m_Nodes[proxyId].height = 0;
    LinkLeaf(proxyId);
    return proxyId;
}

void b2AabbTree::RemoveProxy(int32_t proxyId)
{
    // Unlinking comes first because it reads the leaf's parent, which FreeNode overwrites.
    UnlinkLeaf(proxyId);
    FreeNode(proxyId);
}

bool b2AabbTree::UpdateProxy(int32_t proxyId, const b2Bounds& bounds, const b2Vec2& displacement)
{
    if (m_Nodes[proxyId].bounds.Contains(bounds))
        return false;
    // The leaf keeps its node and id while out of the tree. If it had a parent, that node is freed
    // here and taken again by LinkLeaf, so a move never grows the array.
    UnlinkLeaf(proxyId);

    b2Vec2 margin = {kFatMargin, kFatMargin};
    b2Bounds fat = {bounds.lowerBound - margin, bounds.upperBound + margin};
    // Only the side being moved towards is stretched. With x from 3 to 4 and a displacement of
    // -0.5, d.x is -1 and the box runs from 1.9 to 4.1.
    b2Vec2 d = kDisplacementMultiplier * displacement;
    if (d.x < 0.0f)
        fat.lowerBound.x += d.x;
    else
        fat.upperBound.x += d.x;
    if (d.y < 0.0f)
        fat.lowerBound.y += d.y;
    else
        fat.upperBound.y += d.y;
    m_Nodes[proxyId].bounds = fat;

    LinkLeaf(proxyId);
    return true;
}

void b2AabbTree::LinkLeaf(int32_t leaf)
{
    if (m_Root == kNullNode)
    {
        m_Root = leaf;
        m_Nodes[leaf].parent = kNullNode;
        return;
    }

    // Descend to the sibling that adds the least perimeter; ties go to child 2.
    b2Bounds leafBounds = m_Nodes[leaf].bounds;
    int32_t index = m_Root;
    while (!m_Nodes[index].IsLeaf())
    {
        int32_t child1 = m_Nodes[index].child1;
        int32_t child2 = m_Nodes[index].child2;
        float area = m_Nodes[index].bounds.Perimeter();
        float combinedArea = Union(m_Nodes[index].bounds, leafBounds).Perimeter();
        // Cost of pairing the leaf with this whole subtree; inheritance is what enlarging this
        // node adds to any choice below it. If its perimeter grows from 8 to 10, cost is 20 and
        // inheritance 4: a leaf child whose union measures 9 costs 13, while an internal child
        // growing from 6 to 9 costs 7 and wins.
        float cost = 2.0f * combinedArea;
        float inheritance = 2.0f * (combinedArea - area);

        auto childCost = [&](int32_t child) {
            float combined = Union(leafBounds, m_Nodes[child].bounds).Perimeter();
            if (m_Nodes[child].IsLeaf())
                return combined + inheritance;
            return combined - m_Nodes[child].bounds.Perimeter() + inheritance;
        };
        float cost1 = childCost(child1);
        float cost2 = childCost(child2);
        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }

    int32_t sibling = index;
    int32_t oldParent = m_Nodes[sibling].parent;
    // TakeNode may move the array, so leafBounds is a copy and nodes are looked up again by index.
    int32_t newParent = TakeNode();
    m_Nodes[newParent].parent = oldParent;
    m_Nodes[newParent].userData = nullptr;
    m_Nodes[newParent].bounds = Union(m_Nodes[sibling].bounds, leafBounds);
    m_Nodes[newParent].height = m_Nodes[sibling].height + 1;
    m_Nodes[newParent].child1 = sibling;
    m_Nodes[newParent].child2 = leaf;
    m_Nodes[sibling].parent = newParent;
    m_Nodes[leaf].parent = newParent;
    if (oldParent != kNullNode)
    {
        if (m_Nodes[oldParent].child1 == sibling)
            m_Nodes[oldParent].child1 = newParent;
        else
            m_Nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_Root = newParent;
    }

    RefitUpwards(m_Nodes[leaf].parent);
}

// Needs an internal node or kNullNode. Rebalance runs first because it may put another node on top
// of this subtree; that node's height and box are then recomputed from its children, which are
// already up to date, and the climb goes on from its parent.
void b2AabbTree::RefitUpwards(int32_t index)
{
    while (index != kNullNode)
    {
        index = Rebalance(index);
        int32_t child1 = m_Nodes[index].child1;
        int32_t child2 = m_Nodes[index].child2;
        int32_t h1 = m_Nodes[child1].height;
        int32_t h2 = m_Nodes[child2].height;
        m_Nodes[index].height = 1 + (h1 > h2 ? h1 : h2);
        m_Nodes[index].bounds = Union(m_Nodes[child1].bounds, m_Nodes[child2].bounds);
        index = m_Nodes[index].parent;
    }
}

// Puts the sibling in the parent's place, since an internal node must have two children. The leaf
// is not freed, and its parent link stays stale until LinkLeaf or FreeNode sets it. Without a
// grandparent the sibling becomes the root, its subtree unchanged, so nothing needs refitting.
void b2AabbTree::UnlinkLeaf(int32_t leaf)
{
    if (leaf == m_Root)
    {
        m_Root = kNullNode;
        return;
    }
    int32_t parent = m_Nodes[leaf].parent;
    int32_t grandParent = m_Nodes[parent].parent;
    int32_t sibling = m_Nodes[parent].child1 == leaf ? m_Nodes[parent].child2 : m_Nodes[parent].child1;
    if (grandParent != kNullNode)
    {
        if (m_Nodes[grandParent].child1 == parent)
            m_Nodes[grandParent].child1 = sibling;
        else
            m_Nodes[grandParent].child2 = sibling;
        m_Nodes[sibling].parent = grandParent;
        FreeNode(parent);
        RefitUpwards(grandParent);
    }
    else
    {
        m_Root = sibling;
        m_Nodes[sibling].parent = kNullNode;
        FreeNode(parent);
    }
}

// Does at most one rotation, when the child heights differ by more than 1, and returns the index
// now on top. The raised child keeps its taller child and hands the other to A. With B at height 0
// and C at 2 over F at 1 and G at 0, A takes B and G and gets height 1, and C gets 2, where the
// subtree stood at 3.
int32_t b2AabbTree::Rebalance(int32_t iA)
{
    Node* A = m_Nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;

    int32_t iB = A->child1;
    int32_t iC = A->child2;
    Node* B = m_Nodes + iB;
    Node* C = m_Nodes + iC;
    int32_t balance = C->height - B->height;

    auto replaceInParent = [&](int32_t oldChild, int32_t newChild, int32_t parent) {
        if (parent != kNullNode)
        {
            if (m_Nodes[parent].child1 == oldChild)
                m_Nodes[parent].child1 = newChild;
            else
                m_Nodes[parent].child2 = newChild;
        }
        else
        {
            m_Root = newChild;
        }
    };
    auto maxHeight = [](int32_t a, int32_t b) { return a > b ? a : b; };

    if (balance > 1)
    {
        // Rotate C up.
        int32_t iF = C->child1;
        int32_t iG = C->child2;
        Node* F = m_Nodes + iF;
        Node* G = m_Nodes + iG;
        C->child1 = iA;
        // C must copy A's parent before that link is overwritten; replaceInParent then uses the
        // copy to hang C where A was.
        C->parent = A->parent;
        A->parent = iC;
        replaceInParent(iA, iC, C->parent);
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            // A is now below C, so its box and height must be ready before C's are derived from
            // them.
            A->bounds = Union(B->bounds, G->bounds);
            A->height = 1 + maxHeight(B->height, G->height);
            C->bounds = Union(A->bounds, F->bounds);
            C->height = 1 + maxHeight(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->bounds = Union(B->bounds, F->bounds);
            A->height = 1 + maxHeight(B->height, F->height);
            C->bounds = Union(A->bounds, G->bounds);
            C->height = 1 + maxHeight(A->height, G->height);
        }
        return iC;
    }

    if (balance < -1)
    {
        // Rotate B up.
        int32_t iD = B->child1;
        int32_t iE = B->child2;
        Node* D = m_Nodes + iD;
        Node* E = m_Nodes + iE;
        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;
        replaceInParent(iA, iB, B->parent);
        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parent = iA;
            A->bounds = Union(C->bounds, E->bounds);
            A->height = 1 + maxHeight(C->height, E->height);
            B->bounds = Union(A->bounds, D->bounds);
            B->height = 1 + maxHeight(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->bounds = Union(C->bounds, D->bounds);
            A->height = 1 + maxHeight(C->height, D->height);
            B->bounds = Union(A->bounds, E->bounds);
            B->height = 1 + maxHeight(A->height, E->height);
        }
        return iB;
    }
    return iA;
}

int32_t b2AabbTree::ValidateNode(int32_t index) const
{
    // Answers the subtree's height, or -2 when an invariant is broken.
    const Node& node = m_Nodes[index];
    if (node.IsLeaf())
        return node.height == 0 && node.child2 == kNullNode ? 0 : -2;
    int32_t c1 = node.child1, c2 = node.child2;
    if (m_Nodes[c1].parent != index || m_Nodes[c2].parent != index)
        return -2;
    int32_t h1 = ValidateNode(c1);
    int32_t h2 = ValidateNode(c2);
    if (h1 < 0 || h2 < 0)
        return -2;
    int32_t height = 1 + (h1 > h2 ? h1 : h2);
    if (height != node.height)
        return -2;
    // Exact comparison holds because a stored box is the Union of these same two child boxes.
    b2Bounds u = Union(m_Nodes[c1].bounds, m_Nodes[c2].bounds);
    if (!(u.lowerBound == node.bounds.lowerBound) || !(u.upperBound == node.bounds.upperBound))
        return -2;
    return height;
}

bool b2AabbTree::Validate() const
{
    if (m_Root == kNullNode)
        return true;
    if (m_Nodes[m_Root].parent != kNullNode)
        return false;
    return ValidateNode(m_Root) >= 0;
}
} // namespace solver2d
