/*
 * Implements the toolkit's free helpers: three widget-tree searches that share one recursive
 * matcher, a code-point substring made by a round trip through UTF-32, a switchable refresh of
 * layout components, cap-inset clamping and a conversion of a node's box from design space to
 * window space. The only shared state is the flag that changeLayoutSystemActiveState sets and
 * doLayout reads.
 */
#include "engine/ui/Helper.h"

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Node.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/Widget.h"
#include "engine/util/StringUtils.h"

namespace engine::ui::Helper {

namespace {

// Read by doLayout on every call; while it is false, doLayout does nothing.
bool s_layoutSystemActive = true;

// Returns the first widget, in preorder, that match accepts; a child that is not a widget ends the
// search down its branch, even when widgets lie below it.
template <class Match> Widget* seek(Widget* root, const Match& match)
{
    if (root == nullptr) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    for (Node* child : root->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (Widget* found = seek(widget, match)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

Widget* seekWidgetByTag(Widget* root, int tag)
{
    return seek(root, [tag](Widget* widget) { return widget->getTag() == tag; });
}

Widget* seekWidgetByName(Widget* root, const std::string& name)
{
    return seek(root, [&name](Widget* widget) { return widget->getName() == name; });
}

Widget* seekActionWidgetByActionTag(Widget* root, int tag)
{
    return seek(root, [tag](Widget* widget) { return widget->getActionTag() == tag; });
}

std::string getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                     std::string::size_type length)
{
    std::u32string utf32;
    if (!StringUtils::UTF8ToUTF32(str, utf32)) {
        return {};
    }
    // A start equal to the size passes and yields an empty result; substr clamps length, so a
    // length past the end takes the rest.
    if (start > utf32.size()) {
        return {};
    }
    std::string result;
    if (!StringUtils::UTF32ToUTF8(utf32.substr(start, length), result)) {
        return {};
    }
    return result;
}

void changeLayoutSystemActiveState(bool active)
{
    s_layoutSystemActive = active;
}

void doLayout(Node* rootNode)
{
    if (!s_layoutSystemActive || rootNode == nullptr) {
        return;
    }
    // A copy: a refresh may change the root's children.
    const Vector<Node*> children = rootNode->getChildren();
    for (Node* child : children) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(LayoutComponent::COMPONENT_NAME));
        // A child detached by an earlier refresh in this loop has no parent and is skipped.
        if (component != nullptr && child->getParent() != nullptr) {
            component->refreshLayout();
        }
    }
}

Rect restrictCapInsetRect(const Rect& capInsets, const Size& textureSize)
{
    float x = capInsets.origin.x;
    float y = capInsets.origin.y;
    float width = capInsets.size.width;
    float height = capInsets.size.height;
    // Example: insets 120 wide on a 100-wide texture become x 50, width 1; on a 0-wide texture
    // they become x 0, width 0.
    if (textureSize.width < width) {
        x = textureSize.width * 0.5f;
        width = textureSize.width > 0.0f ? 1.0f : 0.0f;
    }
    if (textureSize.height < height) {
        y = textureSize.height * 0.5f;
        height = textureSize.height > 0.0f ? 1.0f : 0.0f;
    }
    return Rect(x, y, width, height);
}

Rect convertBoundingBoxToScreen(Node* node)
{
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (node == nullptr || view == nullptr) {
        return Rect();
    }
    const Size frame = view->getFrameSize();
    const Size design = director->getWinSize();
    const float sx = view->getScaleX();
    const float sy = view->getScaleY();
    const Size& size = node->getContentSize();
    const Vec2 leftBottom = node->convertToWorldSpace(Vec2(0.0f, 0.0f));
    const Vec2 rightTop = node->convertToWorldSpace(Vec2(size.width, size.height));
    // Design coordinates are taken about the design centre, scaled, and placed about the frame
    // centre; with frame 960, design 480 and scale 2, world x 0 gives 480 + 2 × (0 − 240) = 0.
    const float left = frame.width * 0.5f + sx * (leftBottom.x - design.width * 0.5f);
    // The top edge comes from the top-right corner, and the sign is flipped because window y grows
    // downwards.
    const float top = frame.height * 0.5f - sy * (rightTop.y - design.height * 0.5f);
    return Rect(left, top, sx * (rightTop.x - leftBottom.x), sy * (rightTop.y - leftBottom.y));
}

} // namespace engine::ui::Helper
