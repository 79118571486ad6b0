#pragma once
// The manager levels. A GameManager is a plain object, never a component or a named asset; the
// engine's singleton managers derive from one of its two kinds:
//   GlobalGameManager  lives for the whole run (GlobalManagerTable slots 0 to 23);
//   LevelGameManager   belongs to a scene (slots 24 to 27 hold those of the active scene).
// The table only refers to a manager: a manager that is destroyed leaves every slot holding it.
// All three levels are abstract and store no fields. Main thread.
#include "Runtime/Objects/Object/Object.h"

class GameManager : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(GameManager, Object)

public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GameManager() override;

    /// Empties every GlobalManagerTable slot that holds this manager.
    void ReleaseBeforeDestroy() override;

    // The manager interface, appended after the Object operations in this order.

    /// Whether a level manager carries data worth keeping.
    virtual bool HasContent() const { return true; }
    /// Called on the legacy networking managers when the application quits.
    virtual void OnQuit() {}
    /// The per-frame update of the legacy networking managers while the world plays.
    virtual void NetworkUpdate() {}

    /// No fields: a manager's own fields follow the Object level directly.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        (void)transfer;
    }
};

class GlobalGameManager : public GameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)

public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GlobalGameManager() override;

    /// The class name of the concrete manager.
    const char* GetName() const override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

class LevelGameManager : public GameManager
{
    QUELT_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)

public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LevelGameManager() override;

    /// The class name of the concrete manager.
    const char* GetName() const override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};
