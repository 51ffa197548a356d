/*
 * Builds scene transitions that animate over the two scenes instead of moving them. Each create
 * allocates with nothrow and passes finishCreate the object together with whether it was made and
 * initialised. onEnter starts an action sequence whose last callback calls finish(). The tile
 * transitions run their effect on a NodeGrid proxy that the constructor retains and the destructor
 * releases. onEnter points the proxy at a scene and onExit clears it before the base class exits.
 * When a needed picture or effect cannot be made, onEnter calls finish() at once.
 */
#include "engine/actions/FadingTransitions.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/EaseActions.h"
#include "engine/actions/GridActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/TiledGridEffects.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The tag of the fade's colour layer.
const int kSceneFade = static_cast<int>(0xFADEFADEu);

// Most columns a tiled grid's mesh has room for; a wider grid is refused when the effect starts.
constexpr float kMostTileColumns = 65535.0f;

// Twelve rows of tiles, and as many columns as keep them about square in the window: at least one, so that a
// window narrower than 1:12 still gets a grid whose effect runs and ends the transition.
Size tileGridSize()
{
    const Size window = Director::getInstance()->getWinSize();
    // For example, a 960 by 640 window gives 960 / 640 * 12 = 18 columns, and a 1280 by 720 window
    // gives 21.33, which the floor makes 21.
    float columns = window.width / window.height * 12.0f;
    // The negated test also catches NaN, which a 0 by 0 window gives. A zero height with a
    // positive width gives infinity, which the min caps at kMostTileColumns.
    if (!(columns >= 1.0f)) {
        columns = 1.0f;
    }
    return Size(std::floor(std::min(columns, kMostTileColumns)), 12.0f);
}

NodeGrid* makeProxy()
{
    // The result is null when the node cannot be made. Every create function that uses a proxy
    // tests for this before init, so the other methods can use the proxy without checking it.
    NodeGrid* proxy = NodeGrid::create();
    if (proxy != nullptr) {
        proxy->retain();
    }
    return proxy;
}

void releaseProxy(NodeGrid* proxy)
{
    // The constructor may have stored a null proxy when makeProxy failed, so the destructor can
    // get here with null.
    if (proxy != nullptr) {
        proxy->release();
    }
}

} // namespace

// ----- TransitionFade -----

TransitionFade* TransitionFade::create(float duration, Scene* scene)
{
    return create(duration, scene, Color3B(0, 0, 0));
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color)
{
    auto* transition = new (std::nothrow) TransitionFade();
    // When the allocation fails, the short-circuit skips init, and finishCreate gets null with
    // false.
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(duration, scene, color));
}

bool TransitionFade::initWithDuration(float t, Scene* scene)
{
    return initWithDuration(t, scene, Color3B(0, 0, 0));
}

bool TransitionFade::initWithDuration(float t, Scene* scene, const Color3B& color)
{
    if (!TransitionScene::initWithDuration(t, scene)) {
        return false;
    }
    // Alpha starts at 0, so the layer is invisible until FadeIn raises it.
    _color = Color4B(color.r, color.g, color.b, 0);
    return true;
}

void TransitionFade::onEnter()
{
    TransitionScene::onEnter();
    LayerColor* layer = LayerColor::create(_color);
    // The incoming scene stays hidden through the first half. The callback between the two fades,
    // hideOutShowIn, runs while the colour covers the whole window.
    _inScene->setVisible(false);
    addChild(layer, 2, kSceneFade);
    Node* fade = getChildByTag(kSceneFade);
    // With a duration of 2, the sequence fades in for 1 second, swaps the scenes, fades out for 1
    // second and then finishes.
    fade->runAction(Sequence::create(FadeIn::create(_duration * 0.5f), CallFunc::create([this] { hideOutShowIn(); }),
                                     FadeOut::create(_duration * 0.5f), CallFunc::create([this] { finish(); }),
                                     nullptr));
}

void TransitionFade::onExit()
{
    TransitionScene::onExit();
    // The layer is found by the same tag that onEnter gave it.
    removeChildByTag(kSceneFade, false);
}

// ----- TransitionCrossFade -----

TransitionCrossFade* TransitionCrossFade::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionCrossFade();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

namespace {

// A window-sized picture of the scene, centred in the window; null when the render texture cannot be made.
RenderTexture* capture(Scene* scene, const Size& window)
{
    // The casts truncate the window size to whole pixels, so a width of 960.5 gives 960. The
    // texture has an RGBA8888 colour buffer with a D24S8 depth-stencil buffer.
    RenderTexture* picture = RenderTexture::create(static_cast<int>(window.width), static_cast<int>(window.height),
                                                   backend::PixelFormat::RGBA8888, backend::PixelFormat::D24S8);
    if (picture == nullptr) {
        return nullptr;
    }
    // Both the sprite and the texture are anchored at their centres, so placing the texture at the
    // window's centre lines the picture up with the window.
    picture->getSprite()->setAnchorPoint(Vec2(0.5f, 0.5f));
    picture->setPosition(window.width * 0.5f, window.height * 0.5f);
    picture->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The scene is drawn once into the texture, between begin and end.
    picture->begin();
    scene->visit();
    picture->end();
    return picture;
}

} // namespace

void TransitionCrossFade::onEnter()
{
    TransitionScene::onEnter();
    LayerColor* layer = LayerColor::create(Color4B(0, 0, 0, 0));
    const Size window = _director->getWinSize();
    RenderTexture* inPicture = capture(_inScene, window);
    // The outgoing scene is captured only when the incoming picture was made.
    RenderTexture* outPicture = inPicture != nullptr ? capture(_outScene, window) : nullptr;
    if (layer == nullptr || outPicture == nullptr) {
        // Without its pictures nothing would ever end the transition, leaving every event switched off.
        log("TransitionCrossFade: no picture of the scenes; the incoming scene follows at once");
        finish();
        return;
    }

    // The incoming picture draws opaque, without blending. The outgoing one blends with
    // premultiplied alpha, so the incoming picture shows through it as its opacity drops.
    inPicture->getSprite()->setBlendFunc(BlendFunc::DISABLE);
    outPicture->getSprite()->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    layer->addChild(inPicture);
    layer->addChild(outPicture);
    inPicture->getSprite()->setOpacity(255);
    outPicture->getSprite()->setOpacity(255);
    // The outgoing picture fades to 0 over the whole duration. The scenes are then swapped and the
    // transition finishes, one callback right after the other.
    outPicture->getSprite()->runAction(Sequence::create(FadeTo::create(_duration, 0),
                                                        CallFunc::create([this] { hideOutShowIn(); }),
                                                        CallFunc::create([this] { finish(); }), nullptr));
    addChild(layer, 2, kSceneFade);
}

void TransitionCrossFade::onExit()
{
    removeChildByTag(kSceneFade, false);
    TransitionScene::onExit();
}

void TransitionCrossFade::draw(Renderer*, const Mat4&, uint32_t) {}

// ----- TransitionTurnOffTiles -----

TransitionTurnOffTiles::TransitionTurnOffTiles() : _outSceneProxy(makeProxy()) {}

TransitionTurnOffTiles::~TransitionTurnOffTiles()
{
    releaseProxy(_outSceneProxy);
}

TransitionTurnOffTiles* TransitionTurnOffTiles::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionTurnOffTiles();
    // The proxy is checked before init, which is why onEnter and draw use it without a null test.
    return finishCreate(transition, transition != nullptr && transition->_outSceneProxy != nullptr &&
                                        transition->initWithDuration(t, scene));
}

void TransitionTurnOffTiles::sceneOrder()
{
    // With the incoming scene underneath, draw puts the outgoing proxy on top, and each tile that
    // turns off uncovers the incoming scene.
    _isInSceneOnTop = false;
}

void TransitionTurnOffTiles::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // _isInSceneOnTop chooses which one draws last and so ends up on top: the proxy showing the
    // outgoing scene, or the incoming scene.
    Scene::draw(renderer, transform, flags);
    if (_isInSceneOnTop) {
        _outSceneProxy->visit(renderer, transform, flags);
        _inScene->visit(renderer, transform, flags);
    } else {
        _inScene->visit(renderer, transform, flags);
        _outSceneProxy->visit(renderer, transform, flags);
    }
}

ActionInterval* TransitionTurnOffTiles::easeActionWithAction(ActionInterval* action)
{
    return action;
}

void TransitionTurnOffTiles::onEnter()
{
    TransitionScene::onEnter();
    // The proxy is never added as a child here, so it is pointed at the outgoing scene and entered
    // by hand.
    _outSceneProxy->setTarget(_outScene);
    _outSceneProxy->onEnter();
    ActionInterval* tiles = TurnOffTiles::create(_duration, tileGridSize());
    if (tiles == nullptr) {
        // Nothing would ever end the transition, leaving every event switched off.
        log("TransitionTurnOffTiles: no tile effect; the incoming scene follows at once");
        finish();
        return;
    }
    // The sequence runs the effect, then finish, then StopGrid, which takes the grid off the
    // proxy.
    _outSceneProxy->runAction(Sequence::create(easeActionWithAction(tiles), CallFunc::create([this] { finish(); }),
                                               StopGrid::create(), nullptr));
}

void TransitionTurnOffTiles::onExit()
{
    // Clearing the target before the proxy exits means it no longer refers to the outgoing scene
    // once the transition has left.
    _outSceneProxy->setTarget(nullptr);
    _outSceneProxy->onExit();
    TransitionScene::onExit();
}

// ----- TransitionSplitCols, TransitionSplitRows -----

TransitionSplitCols::TransitionSplitCols() : _gridProxy(makeProxy()) {}

TransitionSplitCols::~TransitionSplitCols()
{
    releaseProxy(_gridProxy);
}

TransitionSplitCols* TransitionSplitCols::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionSplitCols();
    return finishCreate(transition,
                        transition != nullptr && transition->_gridProxy != nullptr && transition->initWithDuration(t, scene));
}

ActionInterval* TransitionSplitCols::action()
{
    // Each split takes half the duration. With a duration of 2, the outgoing scene's columns split
    // apart over 1 second and the incoming scene's columns rejoin over the next second.
    return SplitCols::create(_duration * 0.5f, 3);
}

ActionInterval* TransitionSplitCols::easeActionWithAction(ActionInterval* action)
{
    // The rate-3 ease wraps the whole split, switch and reverse sequence. The motion is therefore
    // slowest at both ends and fastest around the halfway point, where the switch happens.
    return EaseInOut::create(action, 3.0f);
}

void TransitionSplitCols::switchTargetToInscene()
{
    // Switching the target halfway lets the reversed split bring back the incoming scene's columns
    // rather than the outgoing scene's.
    _gridProxy->setTarget(_inScene);
}

void TransitionSplitCols::onEnter()
{
    TransitionScene::onEnter();
    _gridProxy->setTarget(_outScene);
    _gridProxy->onEnter();
    ActionInterval* split = action();
    // The same split action is followed by its reverse, with the switch to the incoming scene
    // between them.
    auto* inner = Sequence::create(split, CallFunc::create([this] { switchTargetToInscene(); }), split->reverse(),
                                   nullptr);
    _gridProxy->runAction(Sequence::create(easeActionWithAction(inner), CallFunc::create([this] { finish(); }),
                                           StopGrid::create(), nullptr));
}

void TransitionSplitCols::onExit()
{
    _gridProxy->setTarget(nullptr);
    _gridProxy->onExit();
    TransitionScene::onExit();
}

void TransitionSplitCols::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    // Only the proxy is visited, so the scene shown is whichever one the proxy targets at that
    // moment.
    _gridProxy->visit(renderer, transform, flags);
}

TransitionSplitRows* TransitionSplitRows::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionSplitRows();
    return finishCreate(transition,
                        transition != nullptr && transition->_gridProxy != nullptr && transition->initWithDuration(t, scene));
}

ActionInterval* TransitionSplitRows::action()
{
    return SplitRows::create(_duration * 0.5f, 3);
}

// ----- TransitionFadeTR and its sweeps -----

TransitionFadeTR::TransitionFadeTR() : _outSceneProxy(makeProxy()) {}

TransitionFadeTR::~TransitionFadeTR()
{
    releaseProxy(_outSceneProxy);
}

template <typename Transition>
Transition* TransitionFadeTR::finishFadeCreate(Transition* transition, float t, Scene* scene)
{
    // The conversion to TransitionFadeTR* lets the template reach the protected _outSceneProxy of
    // any subclass type. It also only compiles for classes derived from TransitionFadeTR.
    TransitionFadeTR* fade = transition;
    return finishCreate(transition,
                        fade != nullptr && fade->_outSceneProxy != nullptr && fade->initWithDuration(t, scene));
}

TransitionFadeTR* TransitionFadeTR::create(float t, Scene* scene)
{
    // A failed nothrow allocation passes null on, and finishFadeCreate tests for it.
    return finishFadeCreate(new (std::nothrow) TransitionFadeTR(), t, scene);
}

void TransitionFadeTR::sceneOrder()
{
    // As in TransitionTurnOffTiles, the outgoing proxy is drawn over the incoming scene so that
    // the sweep uncovers it.
    _isInSceneOnTop = false;
}

ActionInterval* TransitionFadeTR::actionWithSize(const Size& size)
{
    return FadeOutTRTiles::create(_duration, size);
}

ActionInterval* TransitionFadeTR::easeActionWithAction(ActionInterval* action)
{
    return action;
}

void TransitionFadeTR::onEnter()
{
    TransitionScene::onEnter();
    _outSceneProxy->setTarget(_outScene);
    _outSceneProxy->onEnter();
    // Because actionWithSize is virtual, each subclass's sweep is chosen here, while the rest of
    // onEnter is shared.
    ActionInterval* tiles = actionWithSize(tileGridSize());
    if (tiles == nullptr) {
        // Nothing would ever end the transition, leaving every event switched off.
        log("TransitionFadeTR: no tile effect; the incoming scene follows at once");
        finish();
        return;
    }
    _outSceneProxy->runAction(Sequence::create(easeActionWithAction(tiles), CallFunc::create([this] { finish(); }),
                                               StopGrid::create(), nullptr));
}

void TransitionFadeTR::onExit()
{
    _outSceneProxy->setTarget(nullptr);
    _outSceneProxy->onExit();
    TransitionScene::onExit();
}

void TransitionFadeTR::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    if (_isInSceneOnTop) {
        _outSceneProxy->visit(renderer, transform, flags);
        _inScene->visit(renderer, transform, flags);
    } else {
        _inScene->visit(renderer, transform, flags);
        _outSceneProxy->visit(renderer, transform, flags);
    }
}

TransitionFadeBL* TransitionFadeBL::create(float t, Scene* scene)
{
    return finishFadeCreate(new (std::nothrow) TransitionFadeBL(), t, scene);
}

ActionInterval* TransitionFadeBL::actionWithSize(const Size& size)
{
    // Only the tile effect differs from TransitionFadeTR. The proxy, the draw order and the
    // finishing sequence are inherited unchanged.
    return FadeOutBLTiles::create(_duration, size);
}

TransitionFadeUp* TransitionFadeUp::create(float t, Scene* scene)
{
    return finishFadeCreate(new (std::nothrow) TransitionFadeUp(), t, scene);
}

ActionInterval* TransitionFadeUp::actionWithSize(const Size& size)
{
    return FadeOutUpTiles::create(_duration, size);
}

TransitionFadeDown* TransitionFadeDown::create(float t, Scene* scene)
{
    return finishFadeCreate(new (std::nothrow) TransitionFadeDown(), t, scene);
}

ActionInterval* TransitionFadeDown::actionWithSize(const Size& size)
{
    return FadeOutDownTiles::create(_duration, size);
}

} // namespace engine
