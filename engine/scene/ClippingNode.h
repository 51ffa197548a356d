// A node that draws its children only where its stencil node has drawn (or, inverted, where it has not), through
// one stencil bit per nesting level. Main thread only.
#pragma once

#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/scene/Node.h"

#include <memory>

namespace engine {

class StencilStateManager;

class ClippingNode : public Node
{
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);

    ~ClippingNode() override;

    bool init() override;
    virtual bool init(Node* stencil);
    void setStencil(Node* stencil);
    Node* getStencil() const { return _stencil; }
    // True when there is at least one child to clip.
    virtual bool hasContent() const;
    void setAlphaThreshold(float alphaThreshold);
    float getAlphaThreshold() const;
    void setInverted(bool inverted);
    bool isInverted() const;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

    StencilStateManager* getStencilStateManager() const { return _stencilStateManager.get(); }

    // True while a clipping node visits its stencil: what is drawn then writes the stencil buffer, whatever colour
    // it blends.
    static bool isVisitingStencil();

protected:
    ClippingNode();

private:
    Node* _stencil = nullptr;
    std::unique_ptr<StencilStateManager> _stencilStateManager;
    GroupCommand _groupCommandStencil;
    GroupCommand _groupCommandChildren;
    CallbackCommand _afterDrawStencilCmd;
    CallbackCommand _afterVisitCmd;
    // The stencil's own program state, given back when the alpha test is switched off; retained while kept.
    backend::ProgramState* _originalStencilProgramState = nullptr;
};

} // namespace engine
