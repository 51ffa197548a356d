// The cache of textures by key, as the director uses it: the statistics texture, purges and the loader thread's end.
#pragma once

#include "engine/base/Ref.h"

#include <string>

namespace engine {

class Image;
class Texture2D;

class TextureCache : public Ref
{
public:
    // Asks the loader thread to quit and waits for it when it exists.
    virtual void waitForQuit() = 0;
    // The texture cached under the key, or else a new one made from the image and cached under the key; the cache
    // holds the reference.
    virtual Texture2D* addImage(Image* image, const std::string& key) = 0;
    // The texture of an image file, cached under its full path and loaded on first use; null when the file cannot be
    // loaded.
    Texture2D* addImage(const std::string& path);
    // Reads the image file again into its cached texture; false when it cannot be read.
    bool reloadTexture(const std::string& path);
    virtual void removeTextureForKey(const std::string& key) = 0;
    // Drops every texture that only the cache still holds.
    virtual void removeUnusedTextures() = 0;
    // One line per cached texture and a total line.
    virtual std::string getCachedTextureInfo() const = 0;
};

} // namespace engine
