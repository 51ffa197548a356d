#include "engine/renderer/TextureCache.h"

#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

#include <new>

namespace engine {

namespace {

// The decoded image of the file, autoreleased with one reference; null when it cannot be read.
Image* loadImage(const std::string& fullPath)
{
    auto* image = new (std::nothrow) Image();
    if (image == nullptr) {
        return nullptr;
    }
    if (!image->initWithImageFile(fullPath)) {
        image->release();
        return nullptr;
    }
    image->autorelease();
    return image;
}

} // namespace

Texture2D* TextureCache::addImage(const std::string& path)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        return nullptr;
    }
    Image* image = loadImage(fullPath);
    return image != nullptr ? addImage(image, fullPath) : nullptr;
}

bool TextureCache::reloadTexture(const std::string& path)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        return false;
    }
    Image* image = loadImage(fullPath);
    if (image == nullptr) {
        return false;
    }
    Texture2D* texture = addImage(image, fullPath);
    return texture != nullptr && texture->initWithImage(image);
}

} // namespace engine
