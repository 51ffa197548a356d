// The engine's texture: one backend 2D texture with its pixel format, size, premultiplied state, sampling mode, an
// optional alpha texture and nine-patch cap insets. Filled from pixel levels, a decoded image or rendered text.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/Types.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace engine {

class Image;
class SpriteFrame;
struct FontDefinition;

namespace backend {
class ProgramState;
class Texture2DBackend;
class TextureBackend;
} // namespace backend

enum class TextHAlignment : int32_t {
    LEFT,
    CENTER,
    RIGHT,
};

enum class TextVAlignment : int32_t {
    TOP,
    CENTER,
    BOTTOM,
};

class Texture2D : public Ref
{
public:
    // One level of pixels: its bytes and their length.
    struct MipmapInfo
    {
        unsigned char* address = nullptr;
        int len = 0;
    };

    struct PixelFormatInfo
    {
        int bpp;
        bool compressed;
        bool alpha;
    };
    using PixelFormatInfoMap = std::map<backend::PixelFormat, PixelFormatInfo>;

    struct NinePatchInfo
    {
        Rect capInsetSize;
        std::unordered_map<SpriteFrame*, Rect> capInsetMap;
    };

    // Asks the device for an empty 2D texture (no format, 0 × 0, linear, clamped).
    Texture2D();
    ~Texture2D() override;
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // Uploads the levels, converting uncompressed pixels from pixelFormat to renderFormat where a conversion
    // exists; the texture then reports the uploaded format. False for no levels, a format outside the table or a
    // compressed format the device cannot sample.
    bool initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, backend::PixelFormat pixelFormat,
                         backend::PixelFormat renderFormat, int pixelsWide, int pixelsHigh);
    bool initWithData(const void* data, int64_t dataLen, backend::PixelFormat pixelFormat,
                      backend::PixelFormat renderFormat, int pixelsWide, int pixelsHigh);
    // With the default alpha pixel format.
    bool initWithImage(Image* image);
    // AUTO or NONE keep the image's format; A8 and PVRTC images always keep theirs.
    bool initWithImage(Image* image, backend::PixelFormat format);
    bool initWithString(const std::string& text, const FontDefinition& fontDefinition);
    // The definition as the text renderer gets it: sizes in pixels at the content scale, and no shadow.
    static FontDefinition pixelFontDefinition(const FontDefinition& fontDefinition, float contentScale);
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        const Size& dimensions = Size(0, 0), TextHAlignment hAlignment = TextHAlignment::CENTER,
                        TextVAlignment vAlignment = TextVAlignment::TOP, bool enableWrap = true, int overflow = 0);
    // Takes the given backend texture (retained) and its size.
    bool initWithBackendTexture(backend::TextureBackend* texture);
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

    void setAliasTexParameters();
    void setAntiAliasTexParameters();
    void setTexParameters(const backend::SamplerDescriptor& descriptor);
    void generateMipmap();
    bool hasMipmaps() const;

    // Ignored for null; sets premultiplied alpha.
    void setAlphaTexture(Texture2D* alphaTexture);
    Texture2D* getAlphaTexture() const { return _alphaTexture; }
    bool hasAlphaTexture() const;

    void setRenderTarget(bool renderTarget) { _isRenderTarget = renderTarget; }
    bool isRenderTarget() const { return _isRenderTarget; }

    // Null for the default insets.
    void addSpriteFrameCapInset(SpriteFrame* spriteFrame, const Rect& capInsets);
    bool hasNinePatchInfo() const { return _ninePatchInfo != nullptr; }
    Rect getSpriteFrameCapInset(SpriteFrame* spriteFrame) const;
    void removeSpriteFrameCapInset(SpriteFrame* spriteFrame);

    backend::PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    backend::TextureBackend* getBackendTexture() const;
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // In points: the pixel size divided by the director's content scale factor.
    Size getContentSize() const;
    float getMaxS() const { return _maxS; }
    void setMaxS(float maxS) { _maxS = maxS; }
    float getMaxT() const { return _maxT; }
    void setMaxT(float maxT) { _maxT = maxT; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getPath() const { return _filePath; }
    // The name of the texture's own format, or null.
    const char* getStringForFormat() const;
    static const char* getStringForFormat(backend::PixelFormat format);
    // 0 for NONE and AUTO, else the table's bits per pixel.
    unsigned getBitsPerPixelForFormat() const;
    static unsigned getBitsPerPixelForFormat(backend::PixelFormat format);

    static const PixelFormatInfoMap& getPixelFormatInfoMap();
    static void setDefaultAlphaPixelFormat(backend::PixelFormat format);
    static backend::PixelFormat getDefaultAlphaPixelFormat();

    // Draws the whole texture with its own command: at the point with its pixel size, or stretched into the rect.
    void drawAtPoint(const Vec2& point, float globalZOrder);
    void drawInRect(const Rect& rect, float globalZOrder);

private:
    void initProgram();
    bool initWithText(const std::string& text, const FontDefinition& fontDefinition, TextHAlignment hAlignment,
                      TextVAlignment vAlignment);

    backend::PixelFormat _pixelFormat = backend::PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    backend::Texture2DBackend* _texture = nullptr;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    bool _antialiasEnabled = true;
    NinePatchInfo* _ninePatchInfo = nullptr;
    std::string _filePath;
    Texture2D* _alphaTexture = nullptr;
    backend::ProgramState* _programState = nullptr;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    CustomCommand _customCommand;
    bool _isRenderTarget = false;
};

} // namespace engine
