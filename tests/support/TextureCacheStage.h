// A director over the recording backend, with picture files written into a temporary folder for the texture cache
// to load.
#pragma once

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include "support/ContainerFixtures.h"
#include "support/DirectorStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <string>

namespace testsupport {

class TextureCacheStage : public DirectorStage
{
protected:
    engine::TextureCache* cache() { return director->getTextureCache(); }

    // Writes the bytes to the named file in the temporary folder; its absolute path.
    std::string writeFile(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        return home.writeFile(name, std::string(bytes.begin(), bytes.end()));
    }

    // An opaque RGB PNG of the given size whose pixels all have the value seed.
    std::string writePng(const std::string& name, uint32_t width, uint32_t height, unsigned char seed = 7)
    {
        PngPicture picture;
        picture.width = width;
        picture.height = height;
        picture.colorType = PNG_COLOR_TYPE_RGB;
        picture.pixels.assign(size_t(width) * height * 3, seed);
        return writeFile(name, makePng(picture));
    }

    qelt::test::TempHome home;
};

} // namespace testsupport
