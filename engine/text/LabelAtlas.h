// A one-line text shown with fixed-size character cells cut from one image, one quad per byte of the text; the
// statistics display and the atlas-font menu items use it.
#pragma once

#include "engine/scene/AtlasNode.h"
#include "engine/text/LabelProtocol.h"
#include "engine/util/Color.h"

#include <string>

namespace engine {

class Texture2D;

// The image's cells hold consecutive character codes from the first character on, row by row. Main thread only.
class LabelAtlas : public AtlasNode, public LabelProtocol
{
public:
    // An empty label: no image yet, no text.
    static LabelAtlas* create();
    // Cells of itemWidth × itemHeight points; null when the image cannot be loaded.
    static LabelAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                              int startCharMap);
    // From a character-map property list ("textureFilename", "itemWidth", "itemHeight", "firstChar").
    static LabelAtlas* create(const std::string& text, const std::string& fntFile);

    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                        int startCharMap);
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    // Always true, as callers expect; a property list or image that cannot be used leaves the label empty and is
    // logged.
    bool initWithString(const std::string& text, const std::string& fntFile);

    void setString(const std::string& label) override;
    const std::string& getString() const override { return _string; }

    std::string getDescription() const override;
    void updateAtlasValues() override;

protected:
    LabelAtlas() = default;
    ~LabelAtlas() override;

    void updateColor() override;

private:
    // The displayed colour and opacity, the colour premultiplied when the opacity modifies it.
    Color4B quadColor() const;

    std::string _string;
    int _mapStartChar = 0;
};

} // namespace engine
