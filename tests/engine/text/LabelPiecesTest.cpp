// Pieces of a text measured from metrics summed once give, to the last bit, the content width (and, in a system
// font, the text image) of a label made for that piece: in TrueType with kerning, bold and outline, and in system
// fonts, across backspaces, carriage returns, no-break spaces, line separators and characters without a glyph.
#include "engine/text/LabelPieces.h"

#include "engine/text/Label.h"
#include "engine/util/StringUtils.h"

#include "LabelStage.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Label;
using engine::LabelPieces;

// Adds nothing to LabelStage, so these tests share its setup under their own fixture name.
class LabelPiecesTest : public texttest::LabelStage
{
};

// One way of making a label: a name for traces, a factory for a given UTF-8 text, and whether it
// is a system-font label, the only kind that draws a text image.
struct Kind
{
    const char* name;
    std::function<Label*(const std::string& text)> make;
    bool system;
};

// Labels take UTF-8, while the pieces are indexed by UTF-32 code point.
std::string utf8(const std::u32string& text)
{
    std::string result;
    engine::StringUtils::UTF32ToUTF8(text, result);
    return result;
}

// For every kind and text, LabelPieces measures the text once through an empty label. Each run
// starting at begin then grows one character at a time. Every width must equal, exactly, the
// content width of a label made from that piece alone. System-font runs must also match the image
// size in bytes (4 per pixel) and the image height.
TEST_F(LabelPiecesTest, EveryPieceMeasuresAsItsOwnLabel)
{
    const std::string kerned = QELT_KERNED_FONT;
    const std::vector<Kind> kinds = {
        {"TrueType with kerning", [&](const std::string& text) { return Label::createWithTTF(text, kerned, 23.0f); },
         false},
        {"TrueType bold",
         [&](const std::string& text) {
             Label* label = Label::createWithTTF(text, kerned, 17.0f);
             label->enableBold();
             return label;
         },
         false},
        {"TrueType outlined",
         [&](const std::string& text) {
             Label* label = Label::createWithTTF(text, kerned, 19.0f);
             label->enableOutline(engine::Color4B::BLACK, 2);
             return label;
         },
         false},
        {"system font standing in",
         [](const std::string& text) { return Label::createWithSystemFont(text, "Verdana", 13.0f); }, true},
        {"system font by name",
         [](const std::string& text) { return Label::createWithSystemFont(text, "DejaVu Serif", 31.0f); }, true},
    };
    const std::vector<std::u32string> texts = {
        U"AVATAR To Wa, LT.",
        U"a\bVb\b\bA\rV W",
        U"no\u00a0break\u00a0AV \u4e2d x",
        U"one\u2028two\rthree\r\nfour",
    };
    for (const Kind& kind : kinds) {
        for (const std::u32string& text : texts) {
            SCOPED_TRACE(std::string(kind.name) + ": " + utf8(text));
            Label* measuring = kind.make("");
            ASSERT_NE(measuring, nullptr);
            const LabelPieces pieces(*measuring, text);
            // One entry per UTF-32 code point, so the U+2028, CR LF and CJK characters each count
            // once.
            ASSERT_EQ(pieces.size(), text.size());
            for (size_t begin = 0; begin < text.size(); ++begin) {
                LabelPieces::Run run(pieces, begin);
                for (size_t end = begin + 1; end <= text.size(); ++end) {
                    // grow is called before the TrueType skip below, so the run stays one
                    // character per end even for pieces that are not checked.
                    const float width = run.grow();
                    // Line feeds are drawn by system-font labels only; TrueType pieces never hold one.
                    if (!kind.system && text.substr(begin, end - begin).find(U'\n') != std::u32string::npos) {
                        continue;
                    }
                    Label* label = kind.make(utf8(text.substr(begin, end - begin)));
                    ASSERT_NE(label, nullptr);
                    EXPECT_EQ(width, label->getContentSize().width) << "piece [" << begin << ", " << end << ")";
                    if (kind.system) {
                        engine::Texture2D* image =
                            label->getTextSprite() != nullptr ? label->getTextSprite()->getTexture() : nullptr;
                        const size_t bytes =
                            image != nullptr ? size_t(image->getPixelsWide()) * size_t(image->getPixelsHigh()) * 4 : 0;
                        EXPECT_EQ(run.imageBytes(), bytes) << "piece [" << begin << ", " << end << ")";
                        EXPECT_EQ(run.imageHeight(), label->getContentSize().height);
                    } else {
                        EXPECT_EQ(run.imageBytes(), 0u);
                    }
                    if (end == text.size()) {
                        // restWidth(begin) must equal the width the run reaches at the end of the
                        // text.
                        EXPECT_EQ(pieces.restWidth(begin), width) << "rest from " << begin;
                    }
                }
                drain();
            }
        }
    }
}

} // namespace
