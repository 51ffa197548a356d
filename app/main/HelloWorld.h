// A minimal sample scene kept beside the main scene: a picture, a caption and a close button that ends the run.
// Nothing in the application creates it.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Ref;
class Scene;
} // namespace engine

class HelloWorld : public engine::Layer
{
public:
    // The caption's font; the bundled regular font stands in when the bundle has no such file.
    static constexpr const char* captionFont = "fonts/Marker Felt.ttf";
    static constexpr const char* fallbackFont = "fonts/roboto/Roboto-Regular.ttf";

    // A scene holding one initialised layer; the scene is empty when the layer's init fails.
    static engine::Scene* createScene();
    static HelloWorld* create();

    bool init() override;
    // Ends the director, which closes the window and ends the run loop.
    void menuCloseCallback(engine::Ref* sender);
};
