// Fills a rich text from markup: the process-wide tag table, and the visitor that turns the parser's tags and texts
// into styles on a stack and elements of the rich text.
#pragma once

#include "engine/platform/SAXParser.h"
#include "engine/ui/RichText.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace engine::ui {

// Lives for one parse. Main thread only; the tag table is shared without a lock.
class MyXMLVisitor : public SAXDelegator
{
public:
    // One open style; unset fields leave the style of the entries below them.
    struct StyleEntry
    {
        std::string face;
        std::string url;
        float fontSize = -1.0f;
        Color3B color;
        bool hasColor = false;
        bool bold = false;
        bool italics = false;
        int32_t line = 0;   // 0 none, 1 underline, 2 strike-through
        int32_t effect = 0; // 0 none, 1 outline, 2 shadow, 3 glow
        Color3B outlineColor;
        int outlineSize = -1;
        Color3B shadowColor;
        Size shadowOffset;
        int shadowBlurRadius = 0;
        Color3B glowColor;
    };

    // Registers the built-in tags again, over any handler of the caller's under those names.
    explicit MyXMLVisitor(RichText* richText);
    ~MyXMLVisitor() override = default;

    virtual void onStartElement(const char* elementName, const char** atts);
    virtual void onEndElement(const char* elementName);
    virtual void onText(const char* text, size_t length);

    void startElement(void* context, const char* name, const char** attributes) override;
    void endElement(void* context, const char* name) override;
    void textHandler(void* context, const char* text, size_t length) override;

    static void registerTag(const std::string& tag, bool isFontElement,
                            const RichText::VisitEnterHandler& handleVisitEnter);
    static void unregisterTag(const std::string& tag);

    Color3B currentColor() const;
    float currentFontSize() const;
    std::string currentFace() const;
    std::string currentUrl() const;
    bool anyBold() const;
    bool anyItalics() const;
    bool anyUnderline() const;
    bool anyStrikethrough() const;
    // Present, colour and size of the topmost outline.
    std::tuple<bool, Color3B, int> currentOutline() const;
    // Present, colour, offset and blur radius of the topmost shadow.
    std::tuple<bool, Color3B, Size, int> currentShadow() const;
    std::pair<bool, Color3B> currentGlow() const;

    void pushStyle(const StyleEntry& style);
    void popStyle();
    void addElement(RichElement* element);

    // The parser's alternating name/value list as a map of texts; a name without a value is left out.
    static ValueMap attributeMap(const char** attributes);

private:
    StyleEntry entryFromStyle(const ValueMap& style) const;

    // Not retained: the visitor lives inside the rich text's own initWithXML.
    RichText* _richText;
    std::vector<StyleEntry> _fontElements;
};

} // namespace engine::ui
