/*
 * Builds a sample layer with a close button in the bottom-right corner of the visible area, a
 * caption near the top and a centred picture. createScene wraps one such layer in a scene, and
 * create follows the engine's pattern of nothrow allocation, then init, then autorelease. The
 * button's callback ends the director.
 */
#include "app/main/HelloWorld.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"

#include <new>

engine::Scene* HelloWorld::createScene()
{
    engine::Scene* scene = engine::Scene::create();
    if (scene == nullptr) {
        return nullptr;
    }
    if (HelloWorld* layer = create()) {
        scene->addChild(layer);
    }
    return scene;
}

HelloWorld* HelloWorld::create()
{
    // With nothrow new, a failed allocation gives nullptr instead of throwing. A layer whose init
    // fails is deleted directly, since it was never autoreleased, and deleting nullptr does
    // nothing.
    HelloWorld* layer = new (std::nothrow) HelloWorld();
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool HelloWorld::init()
{
    if (!engine::Layer::init()) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    const engine::Size size = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();

    auto* closeItem = engine::MenuItemImage::create("CloseNormal.png", "CloseSelected.png",
                                                    [this](engine::Ref* sender) { menuCloseCallback(sender); });
    if (closeItem != nullptr) {
        const engine::Size item = closeItem->getContentSize();
        // The item's position is its centre, so half its size is taken off the right edge and
        // added to the bottom. For example, a 40×40 item in a 960×640 area at origin 0 lands at
        // (940, 20), flush with the corner.
        closeItem->setPosition(engine::Vec2(origin.x + size.width - item.width / 2.0f, origin.y + item.height / 2.0f));
        if (engine::Menu* menu = engine::Menu::createWithItem(closeItem)) {
            // With the menu at zero, the item's position, given in visible-area coordinates, is
            // not shifted a second time by its parent.
            menu->setPosition(engine::Vec2::ZERO);
            addChild(menu, 1);
        }
    }

    std::string font = captionFont;
    // A missing font file is only logged, and the caption then uses the fallback font instead of
    // failing init.
    if (!engine::FileUtils::getInstance()->isFileExist(font)) {
        engine::log("HelloWorld::init: no font \"%s\", the caption uses \"%s\"", captionFont, fallbackFont);
        font = fallbackFont;
    }
    if (engine::Label* label = engine::Label::createWithTTF("Hello World", font, 24.0f)) {
        // The caption's centre sits one label height below the top edge, so the whole label stays
        // inside the visible area.
        label->setPosition(engine::Vec2(origin.x + size.width / 2.0f,
                                        origin.y + size.height - label->getContentSize().height));
        addChild(label, 1);
    }

    if (engine::Sprite* sprite = engine::Sprite::create("HelloWorld.png")) {
        sprite->setPosition(engine::Vec2(origin.x + size.width / 2.0f, origin.y + size.height / 2.0f));
        // The picture is at z-order 0, under the menu and the caption at 1, so it never covers the
        // close button.
        addChild(sprite, 0);
    }
    return true;
}

void HelloWorld::menuCloseCallback(engine::Ref*)
{
    engine::Director::getInstance()->end();
}
