// A decoded picture: PNG, JPEG, TIFF, WebP and TGA files (plain, gzip or CCZ wrapped) read into pixel levels, and
// uncompressed pictures written as PNG or JPEG files.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <map>
#include <string>

namespace engine {

class Image : public Ref
{
public:
    // While one exists, failures to read or decode are not logged on its thread: for a decode tried ahead of the
    // real attempt, which then reports its own failure.
    class QuietFailures
    {
    public:
        QuietFailures();
        ~QuietFailures();
        QuietFailures(const QuietFailures&) = delete;
        QuietFailures& operator=(const QuietFailures&) = delete;

    private:
        bool _was;
    };

    // The kind of file found by the header test.
    enum class Format : int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    static constexpr int MAX_MIPMAPS = 16;

    // An empty image: no data, 0 × 0, format NONE.
    Image();
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Resolves the path through the file utilities, reads the whole file and decodes it.
    bool initWithImageFile(const std::string& path);
    // The same with a path that is already resolved.
    bool initWithFullPath(const std::string& fullPath);
    // Unwraps, detects and decodes; the caller keeps its bytes. A picture that cannot be read leaves the image empty
    // and writes one log line.
    bool initWithImageData(const unsigned char* data, int64_t dataLen);
    // width × height RGBA8888 pixels copied from data (the length and bits per component are not read).
    bool initWithRawData(const unsigned char* data, int64_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    // Writes a .png or .jpg file (the extension compared in lower case) of an RGBA8888 or RGB888 image; toRGB drops
    // the alpha channel of a PNG.
    bool saveToFile(const std::string& filename, bool isToRGB = true);

    unsigned char* getData() const { return _data; }
    int64_t getDataLen() const { return _dataLen; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    backend::PixelFormat getPixelFormat() const { return _pixelFormat; }
    const Texture2D::MipmapInfo* getMipmaps() const { return _mipmaps; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // From the pixel-format table of textures; false and 0 for a format outside it.
    bool hasAlpha() const;
    bool isCompressed() const;
    int getBitsPerPixel() const;

    // Multiplies each RGBA8888 pixel's colours by its alpha as (c × (A + 1)) >> 8.
    void premultiplyAlpha();

    // The premultiplied state given to every PVR version 2 image; false at start.
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool getPVRImagesHavePremultipliedAlpha();

    // The header test, in the order of the detection.
    static Format detectFormat(const unsigned char* data, int64_t dataLen);
    static bool isPngData(const unsigned char* data, int64_t dataLen);
    static bool isJpegData(const unsigned char* data, int64_t dataLen);
    static bool isTiffData(const unsigned char* data, int64_t dataLen);
    static bool isWebpData(const unsigned char* data, int64_t dataLen);
    static bool isPvrData(const unsigned char* data, int64_t dataLen);
    static bool isEtcData(const unsigned char* data, int64_t dataLen);
    static bool isS3tcData(const unsigned char* data, int64_t dataLen);
    static bool isAtitcData(const unsigned char* data, int64_t dataLen);

    // The format a compressed family falls back to on a device that cannot sample it: PVRTC → RGBA8888,
    // ETC → RGB888; every other format stays.
    static backend::PixelFormat devicePixelFormat(backend::PixelFormat format);
    // PVR version 2 pixel-type byte, and PVR version 3 pixel-format code, to pixel format.
    static const std::map<uint8_t, backend::PixelFormat>& pvr2FormatTable();
    static const std::map<uint64_t, backend::PixelFormat>& pvr3FormatTable();

    // The largest width or height any reader accepts: the largest texture a GPU of this system samples. Bigger
    // headers are taken for lies rather than allocated.
    static constexpr int MAX_DIMENSION = 16384;

private:
    // Each reader fills the image or leaves a reason in `_error` and answers false.
    bool decodePng(const unsigned char* data, int64_t dataLen);
    bool decodeJpeg(const unsigned char* data, int64_t dataLen);
    bool decodeTiff(const unsigned char* data, int64_t dataLen);
    bool decodeWebp(const unsigned char* data, int64_t dataLen);
    bool decodeTga(const unsigned char* data, int64_t dataLen);
    // The compressed-texture containers. Every size, count and offset in a header is checked against the bytes
    // present; levels stay compressed where the device samples the format, else they are decoded in software.
    bool decodePvr(const unsigned char* data, int64_t dataLen);
    bool decodePvrV2(const unsigned char* data, int64_t dataLen);
    bool decodePvrV3(const unsigned char* data, int64_t dataLen);
    bool decodeEtc(const unsigned char* data, int64_t dataLen);
    bool decodeS3tc(const unsigned char* data, int64_t dataLen);
    bool decodeAtitc(const unsigned char* data, int64_t dataLen);

    bool savePng(const std::string& filePath, bool isToRGB);
    bool saveJpeg(const std::string& filePath);

    bool initWithFileBytes(const std::string& fullPath);
    // Frees whatever the image owns and makes it empty again (the file path stays).
    void reset();
    // One block from malloc that the image owns, as its single level.
    void takeData(unsigned char* data, int64_t dataLen);

    unsigned char* _data = nullptr;
    int64_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    backend::PixelFormat _pixelFormat = backend::PixelFormat::NONE;
    Texture2D::MipmapInfo _mipmaps[MAX_MIPMAPS] = {};
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
    // Why the last decode failed, for its log line.
    std::string _error;
};

} // namespace engine
