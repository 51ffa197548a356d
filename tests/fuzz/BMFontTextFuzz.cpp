// Feeds arbitrary text to the BMFont text parser and checks that what it keeps is consistent: every code of the
// character set has a definition, and the description formats.
#include "engine/base/AutoreleasePool.h"
#include "engine/text/FontFNT.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // Binary files have their own target.
    if (text.compare(0, 3, "BMF") == 0) {
        return 0;
    }
    engine::BMFontConfiguration* configuration = engine::BMFontConfiguration::createWithData(text, "/fuzz/font.fnt");
    if (configuration != nullptr) {
        for (uint32_t code : *configuration->getCharacterSet()) {
            if (configuration->_fontDefDictionary.count(code) == 0) {
                std::abort();
            }
        }
        (void)configuration->description();
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
