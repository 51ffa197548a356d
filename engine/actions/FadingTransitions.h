// Transitions that leave the scenes in place: a fade through a colour, and tile transitions that break the outgoing
// scene (or, for the splits, both scenes) into tiles through a grid node that draws it. Main thread only.
#pragma once

#include "engine/actions/TransitionScene.h"
#include "engine/util/Color.h"
#include "engine/util/Size.h"

namespace engine {

class NodeGrid;

// The window fades to a colour over the outgoing scene, then back from it over the incoming scene.
class TransitionFade : public TransitionScene
{
public:
    // Through black.
    static TransitionFade* create(float duration, Scene* scene);
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
    bool initWithDuration(float t, Scene* scene);
    bool initWithDuration(float t, Scene* scene, const Color3B& color);

    void onEnter() override;
    void onExit() override;

protected:
    TransitionFade() = default;

    Color4B _color;
};

// The picture of the outgoing scene fades out over the picture of the incoming one. Both are captured once, when the
// transition starts: what changes in either scene meanwhile is not seen.
class TransitionCrossFade : public TransitionScene
{
public:
    static TransitionCrossFade* create(float t, Scene* scene);

    // When a picture cannot be made the transition finishes at once, so that events are not left switched off.
    void onEnter() override;
    void onExit() override;
    // Only the pictures are drawn, as children.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    TransitionCrossFade() = default;
};

// The outgoing scene's tiles switch off one by one in a fixed order, uncovering the incoming scene.
class TransitionTurnOffTiles : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionTurnOffTiles* create(float t, Scene* scene);
    ~TransitionTurnOffTiles() override;

    // The action itself.
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    TransitionTurnOffTiles();

    void sceneOrder() override;

    NodeGrid* _outSceneProxy = nullptr;
};

// The outgoing scene's columns slide apart off the window, then the incoming scene's columns slide back together.
class TransitionSplitCols : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionSplitCols* create(float t, Scene* scene);
    ~TransitionSplitCols() override;

    // Splitting into 3 columns over half the duration.
    virtual ActionInterval* action();
    // An ease-in-out of rate 3.
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void switchTargetToInscene();

protected:
    TransitionSplitCols();

    NodeGrid* _gridProxy = nullptr;
};

// As the columns, with 3 rows.
class TransitionSplitRows : public TransitionSplitCols
{
public:
    static TransitionSplitRows* create(float t, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSplitRows() = default;
};

// The outgoing scene's tiles shrink away in a sweep towards the top right, uncovering the incoming scene.
class TransitionFadeTR : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionFadeTR* create(float t, Scene* scene);
    ~TransitionFadeTR() override;

    // The class's tile effect over the whole duration.
    virtual ActionInterval* actionWithSize(const Size& size);
    // The action itself.
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    TransitionFadeTR();

    // The family's create functions end here: fails when the transition or its proxy grid node was not made.
    template <typename Transition> static Transition* finishFadeCreate(Transition* transition, float t, Scene* scene);

    void sceneOrder() override;

    NodeGrid* _outSceneProxy = nullptr;
};

// The sweep towards the bottom left.
class TransitionFadeBL : public TransitionFadeTR
{
public:
    static TransitionFadeBL* create(float t, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;

protected:
    TransitionFadeBL() = default;
};

// Rows flatten from the bottom up.
class TransitionFadeUp : public TransitionFadeTR
{
public:
    static TransitionFadeUp* create(float t, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;

protected:
    TransitionFadeUp() = default;
};

// Rows flatten from the top down.
class TransitionFadeDown : public TransitionFadeTR
{
public:
    static TransitionFadeDown* create(float t, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;

protected:
    TransitionFadeDown() = default;
};

} // namespace engine
