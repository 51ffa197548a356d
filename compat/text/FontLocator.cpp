#include "compat/text/FontLocator.h"

#include "compat/foundation/Bundle.h"
#include "compat/text/FontFace.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <map>
#include <system_error>
#include <vector>

namespace compat::text {

namespace {

using FontFiles = std::map<std::string, std::string>;

bool isFontFile(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

// Every font below the bundle's "fonts" folder by file name without extension and by PostScript name. The
// bundle's fonts do not change while the process runs, so each resource folder is scanned once.
const FontFiles& bundledFonts()
{
    static std::map<std::string, FontFiles> scanned;
    const std::string root = compat::foundation::Bundle::mainBundle().resourcePath() + "/fonts";
    if (auto found = scanned.find(root); found != scanned.end()) {
        return found->second;
    }
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && isFontFile(it->path())) {
            files.push_back(it->path());
        }
    }
    // Sorted, so that two files with one name resolve the same way on every run.
    std::sort(files.begin(), files.end());
    FontFiles names;
    for (const auto& file : files) {
        names.emplace(file.stem().string(), file.string());
    }
    for (const auto& file : files) {
        if (auto face = FontFace::open(file.string())) {
            const std::string postScriptName = face->postScriptName();
            if (!postScriptName.empty()) {
                names.emplace(postScriptName, file.string());
            }
        }
    }
    return scanned.emplace(root, std::move(names)).first->second;
}

// fontconfig reads its configuration and font lists once; they are given back at exit, which also keeps leak
// checkers quiet about what FcInit holds.
bool fontconfigReady()
{
    static const bool ready = [] {
        if (!FcInit()) {
            return false;
        }
        std::atexit([] { FcFini(); });
        return true;
    }();
    return ready;
}

const FcChar8* fcText(const std::string& text)
{
    return reinterpret_cast<const FcChar8*>(text.c_str());
}

std::string fileOf(FcPattern* font)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return {};
    }
    return reinterpret_cast<const char*>(file);
}

// The best installed face of the family: fontconfig picks the style closest to regular.
std::string fileOfFamily(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return {};
    }
    FcPatternAddString(pattern, FC_FAMILY, fcText(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return {};
    }
    // fontconfig always answers with some font; only one of the asked family is the font of that name.
    std::string file;
    FcChar8* matchedFamily = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(matchedFamily, fcText(family)) == 0) {
            file = fileOf(match);
            break;
        }
    }
    FcPatternDestroy(match);
    return file;
}

// The first installed face whose property (a PostScript or full name) is the name.
std::string fileWithName(const char* property, const std::string& name)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    std::string file;
    if (pattern != nullptr && objects != nullptr) {
        FcPatternAddString(pattern, property, fcText(name));
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
            std::vector<std::string> files;
            for (int i = 0; i < fonts->nfont; ++i) {
                if (std::string found = fileOf(fonts->fonts[i]); !found.empty()) {
                    files.push_back(std::move(found));
                }
            }
            FcFontSetDestroy(fonts);
            if (!files.empty()) {
                file = *std::min_element(files.begin(), files.end());
            }
        }
    }
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        FcPatternDestroy(pattern);
    }
    return file;
}

} // namespace

std::string findFontFile(const std::string& name)
{
    std::string file = findBundledFontFile(name);
    return file.empty() ? findInstalledFontFile(name) : file;
}

std::string findBundledFontFile(const std::string& name)
{
    const FontFiles& fonts = bundledFonts();
    auto found = fonts.find(name);
    return found != fonts.end() ? found->second : std::string();
}

std::string findInstalledFontFile(const std::string& name)
{
    if (name.empty() || !fontconfigReady()) {
        return {};
    }
    // fontconfig's font lists are read once, so an answer holds for the whole run; every system-font text image
    // asks again, and a match costs far more than drawing a short text.
    static std::map<std::string, std::string> found;
    if (auto known = found.find(name); known != found.end()) {
        return known->second;
    }
    std::string file = fileOfFamily(name);
    if (file.empty()) {
        file = fileWithName(FC_POSTSCRIPT_NAME, name);
    }
    if (file.empty()) {
        file = fileWithName(FC_FULLNAME, name);
    }
    // A program names few fonts; names from outside data (markup) could be any number, so the answers kept are few.
    if (found.size() >= 256) {
        found.clear();
    }
    return found.emplace(name, std::move(file)).first->second;
}

std::string systemFontFile()
{
    return findBundledFontFile(SYSTEM_FONT_NAME);
}

std::string standInFontFile(const std::string& name)
{
    // Installed families of like design, best first; any other name takes the system font.
    static const std::map<std::string, std::vector<std::string>> likeDesigns = {
        // Without one of these, the bundled Roboto is the nearest in design.
        {"Helvetica", {"Liberation Sans", "Nimbus Sans", "Arimo"}},
        {"Helvetica Neue", {"Liberation Sans", "Nimbus Sans", "Arimo"}},
        {"Arial", {"Liberation Sans", "Arimo"}},
        {"Verdana", {"DejaVu Sans"}},
        {"Thonburi", {"Noto Sans Thai", "DejaVu Sans"}},
        {"Marker Felt", {"Comic Neue", "DejaVu Sans"}},
    };
    if (auto found = likeDesigns.find(name); found != likeDesigns.end()) {
        for (const std::string& family : found->second) {
            if (std::string file = findInstalledFontFile(family); !file.empty()) {
                return file;
            }
        }
    }
    return systemFontFile();
}

std::string fallbackFontFileFor(char32_t character)
{
    static std::map<char32_t, std::string> found;
    if (auto known = found.find(character); known != found.end()) {
        return known->second;
    }
    std::string file;
    if (fontconfigReady()) {
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        if (pattern != nullptr && wanted != nullptr) {
            FcCharSetAddChar(wanted, static_cast<FcChar32>(character));
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
            FcPatternAddString(pattern, FC_FAMILY, fcText("sans-serif"));
            // Outlines only: the glyph is drawn at any size.
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
                // fontconfig answers with its closest font even when none has the character.
                FcCharSet* charset = nullptr;
                if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch && charset != nullptr &&
                    FcCharSetHasChar(charset, static_cast<FcChar32>(character))) {
                    file = fileOf(match);
                }
                FcPatternDestroy(match);
            }
        }
        if (wanted != nullptr) {
            FcCharSetDestroy(wanted);
        }
        if (pattern != nullptr) {
            FcPatternDestroy(pattern);
        }
    }
    return found.emplace(character, file).first->second;
}

} // namespace compat::text
