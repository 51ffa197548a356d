// Feeds arbitrary blocks to the BMFont binary parser behind a "BMF" header, in a buffer of the exact size so that a
// read past the end is caught.
#include "engine/base/AutoreleasePool.h"
#include "engine/text/FontFNT.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes = "BMF\x03";
    bytes.append(reinterpret_cast<const char*>(data), size);
    engine::BMFontConfiguration* configuration = engine::BMFontConfiguration::createWithData(bytes, "/fuzz/font.fnt");
    if (configuration != nullptr) {
        for (uint32_t code : *configuration->getCharacterSet()) {
            if (configuration->_fontDefDictionary.count(code) == 0) {
                std::abort();
            }
        }
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
