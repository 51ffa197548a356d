// Nodes that change how a subtree is visited: a node with a second, protected child list, and a node that renders
// a target and its children through a grid effect.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class GridBase;

// Keeps its own parts as protected children that users of the node do not see among its children. Main thread only.
class ProtectedNode : public Node
{
public:
    static ProtectedNode* create();

    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    virtual Node* getProtectedChildByTag(int tag);
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    virtual void sortAllProtectedChildren();

    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

    void setGlobalZOrder(float globalZOrder) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

protected:
    ProtectedNode() = default;
    ~ProtectedNode() override;

    void disableCascadeOpacity() override;
    void disableCascadeColor() override;
    // Appends and orders the child without entering it or making it a child.
    void insertProtectedChild(Node* child, int localZOrder);

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
};

// Visits its target, then its children, through its grid while the grid is active. Main thread only.
class NodeGrid : public Node
{
public:
    static NodeGrid* create();
    static NodeGrid* create(const Rect& rect);

    void setTarget(Node* target);
    Node* getTarget() const { return _gridTarget; }
    void setGrid(GridBase* grid);
    GridBase* getGrid() const { return _nodeGrid; }
    const Rect& getGridRect() const { return _gridRect; }

    void onGridBeginDraw();
    void onGridEndDraw();
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    NodeGrid() = default;
    ~NodeGrid() override;

    Node* _gridTarget = nullptr;
    GridBase* _nodeGrid = nullptr;
    Rect _gridRect;
};

} // namespace engine
