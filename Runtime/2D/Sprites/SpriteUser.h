#pragma once
// The listener base of the components that draw a sprite (sprite renderers, sprite masks): a
// sprite keeps a list of its users' nodes and tells each when it goes away or when an atlas
// replaced its render data. Users link and unlink their own nodes; the sprite only walks the list.
// Main thread.

class SpriteUser
{
public:
    /// The sprite is being released: drop the reference to it.
    virtual void OnSpriteDestroyed() = 0;
    /// The sprite's render data was replaced (an atlas placement): rebuild what depends on it.
    virtual void OnSpriteChanged() = 0;

protected:
    ~SpriteUser() = default;
};

/// A user's link in one sprite's list.
struct SpriteUserNode
{
    SpriteUser* m_User = nullptr;
    SpriteUserNode* m_Previous = nullptr;
    SpriteUserNode* m_Next = nullptr;

    bool IsLinked() const { return m_Previous != nullptr; }
};
