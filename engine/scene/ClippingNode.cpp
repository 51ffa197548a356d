/*
 * Clips a node's children to what a separate stencil node draws, by wrapping both in render groups
 * bracketed by calls to a StencilStateManager. The stencil is held by reference outside the child
 * list, so this node passes lifecycle, camera-mask and visit calls on to it itself. Each visit
 * queues the manager's setup, the stencil's draws, an after-stencil callback, a nested children
 * group and an after-visit callback, in that order. An alpha threshold below 1 puts an alpha-test
 * program state on the stencil at every visit. The stencil's own state is retained so it can be
 * given back when the threshold returns to 1.
 */
#include "engine/scene/ClippingNode.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/StencilStateManager.h"

#include <new>

namespace engine {

namespace {
// Stencils visited inside stencils nest; main thread only.
int stencilVisits = 0;
} // namespace

bool ClippingNode::isVisitingStencil()
{
    // A depth count rather than a flag: with a clipping node inside another's stencil, the outer
    // visit raises it to 1, the inner to 2, and the inner's return leaves 1, so the answer stays
    // true.
    return stencilVisits > 0;
}

ClippingNode::ClippingNode() : _stencilStateManager(std::make_unique<StencilStateManager>()) {}

ClippingNode::~ClippingNode()
{
    // The saved program state and the stencil each carry a reference taken in setStencil; the
    // stencil's actions are stopped before that reference is dropped.
    if (_originalStencilProgramState != nullptr) {
        _originalStencilProgramState->release();
        _originalStencilProgramState = nullptr;
    }
    if (_stencil != nullptr) {
        _stencil->stopAllActions();
        _stencil->release();
        _stencil = nullptr;
    }
}

ClippingNode* ClippingNode::create()
{
    // Allocation failure yields null; a failed init deletes the node, otherwise it is autoreleased
    // for the caller to retain.
    auto* node = new (std::nothrow) ClippingNode();
    if (node != nullptr && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

ClippingNode* ClippingNode::create(Node* stencil)
{
    auto* node = new (std::nothrow) ClippingNode();
    if (node != nullptr && node->init(stencil)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool ClippingNode::init()
{
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil)
{
    // Never fails; a null stencil is accepted and leaves nothing to clip against.
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil)
{
    // The early return for the same node matters: releasing it first could free it before the
    // retain below.
    if (_stencil == stencil) {
        return;
    }
    if (_stencil != nullptr) {
        // While running, the outgoing stencil is exited and the incoming one entered, with its
        // transition finished only if this node's has, so the stencil's lifecycle tracks this
        // node's.
        if (_running) {
            _stencil->onExitTransitionDidStart();
            _stencil->onExit();
        }
        _stencil->release();
    }
    _stencil = stencil;
    if (_stencil != nullptr) {
        _stencil->retain();
        if (_running) {
            _stencil->onEnter();
            if (_isTransitionFinished) {
                _stencil->onEnterTransitionDidFinish();
            }
        }
    }
    // Held while saved: the alpha-test state replacing it on the stencil would otherwise free it.
    backend::ProgramState* own = _stencil != nullptr ? _stencil->getProgramState() : nullptr;
    if (own != nullptr) {
        own->retain();
    }
    // The old state is released only after the new one is retained, so two stencils sharing one
    // program state keep it alive across the swap.
    if (_originalStencilProgramState != nullptr) {
        _originalStencilProgramState->release();
    }
    _originalStencilProgramState = own;
}

bool ClippingNode::hasContent() const
{
    // The stencil is not a child, so a node holding only a stencil has no content and visit draws
    // nothing.
    return !_children.empty();
}

void ClippingNode::setAlphaThreshold(float alphaThreshold)
{
    // The original state comes back only on the change from below 1 to exactly 1 with a stencil
    // set: 0.5 to 1 restores it, 1 to 1 does nothing. Values below 1 take effect at the next
    // visit.
    if (alphaThreshold == 1.0f && _stencilStateManager->getAlphaThreshold() != 1.0f && _stencil != nullptr) {
        _stencil->setProgramState(_originalStencilProgramState);
    }
    _stencilStateManager->setAlphaThreshold(alphaThreshold);
}

float ClippingNode::getAlphaThreshold() const
{
    return _stencilStateManager->getAlphaThreshold();
}

void ClippingNode::setInverted(bool inverted)
{
    _stencilStateManager->setInverted(inverted);
}

bool ClippingNode::isInverted() const
{
    return _stencilStateManager->isInverted();
}

// Entering runs outside-in (this node, then the stencil); onExit and onExitTransitionDidStart run
// inside-out, mirroring it.
void ClippingNode::onEnter()
{
    Node::onEnter();
    if (_stencil != nullptr) {
        _stencil->onEnter();
    }
}

void ClippingNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    if (_stencil != nullptr) {
        _stencil->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onExit()
{
    if (_stencil != nullptr) {
        _stencil->onExit();
    }
    Node::onExit();
}

void ClippingNode::onExitTransitionDidStart()
{
    if (_stencil != nullptr) {
        _stencil->onExitTransitionDidStart();
    }
    Node::onExitTransitionDidStart();
}

void ClippingNode::setCameraMask(unsigned short mask, bool applyChildren)
{
    // The stencil is not reached through the children, so the mask is passed to it separately.
    Node::setCameraMask(mask, applyChildren);
    if (_stencil != nullptr) {
        _stencil->setCameraMask(mask, applyChildren);
    }
}

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // The stencil alone draws nothing.
    if (!_visible || !hasContent()) {
        return;
    }
    // Yields the flags for the children and refreshes _modelViewTransform, which the matrix load
    // and the stencil visit below use.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);

    // Every command until the matching popGroup lands in this group's queue, so the stencil's
    // draws and the nested children group stay together at this node's global Z order.
    _groupCommandStencil.init(_globalZOrder);
    renderer->addCommand(&_groupCommandStencil);
    renderer->pushGroup(_groupCommandStencil.getRenderQueueID());

    _stencilStateManager->onBeforeVisit(_globalZOrder);

    const float alphaThreshold = _stencilStateManager->getAlphaThreshold();
    if (alphaThreshold < 1.0f && _stencil != nullptr) {
        // A fresh alpha-test state is built on each visit and handed to the stencil, with the
        // threshold as its u_alpha_value; this node then drops its creation reference.
        auto* programState = new (std::nothrow) backend::ProgramState(shaders::positionTextureColor_vert,
                                                                      shaders::alphaTest_frag);
        if (programState != nullptr) {
            _stencil->setProgramState(programState);
            programState->setUniform(programState->getUniformLocation("u_alpha_value"), &alphaThreshold,
                                     sizeof(alphaThreshold));
            programState->release();
        }
    }
    if (_stencil != nullptr) {
        // Raised only around the stencil's own visit, so isVisitingStencil is true for its draws
        // and false for the children's.
        ++stencilVisits;
        _stencil->visit(renderer, _modelViewTransform, flags);
        --stencilVisits;
    }

    _afterDrawStencilCmd.init(_globalZOrder);
    StencilStateManager* manager = _stencilStateManager.get();
    // Captures the manager, which lives as long as this node; it runs when the renderer executes
    // the queue, after the stencil's draws.
    _afterDrawStencilCmd.func = [manager] { manager->onAfterDrawStencil(); };
    renderer->addCommand(&_afterDrawStencilCmd);

    const bool visibleByCamera = isVisitableByVisitingCamera();
    _groupCommandChildren.init(_globalZOrder);
    renderer->addCommand(&_groupCommandChildren);
    renderer->pushGroup(_groupCommandChildren.getRenderQueueID());

    visitChildrenAroundDraw(renderer, flags, visibleByCamera);

    // The children group closes first, so the after-visit callback follows all children inside the
    // stencil group, which is closed last.
    renderer->popGroup();
    _afterVisitCmd.init(_globalZOrder);
    _afterVisitCmd.func = [manager] { manager->onAfterVisit(); };
    renderer->addCommand(&_afterVisitCmd);
    renderer->popGroup();
    // Unlike the two callbacks, this runs at once during the visit, not at render time.
    _stencilStateManager->onVisitEnded();

    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

} // namespace engine
