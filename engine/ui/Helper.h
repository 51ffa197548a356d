// Free-standing operations of the widget toolkit: tree searches, UTF-8 cutting by characters, layout-component
// refresh down a tree, cap-inset clamping and a node's box in window coordinates.
#pragma once

#include "engine/util/Rect.h"
#include "engine/util/Size.h"

#include <string>

namespace engine {
class Node;
}

namespace engine::ui {

class Widget;

// Main thread only.
namespace Helper {

// Depth first, the root before its children; children that are not widgets are passed over with everything below
// them. Null when nothing matches or the root is null.
Widget* seekWidgetByTag(Widget* root, int tag);
Widget* seekWidgetByName(Widget* root, const std::string& name);
Widget* seekActionWidgetByActionTag(Widget* root, int tag);

// At most length code points from code point start on; empty for malformed UTF-8 or a start past the end.
std::string getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                     std::string::size_type length);

// Turns the refresh of layout components by doLayout on or off.
void changeLayoutSystemActiveState(bool active);
// Refreshes the layout component of every child of the node that has one (and so on down the tree).
void doLayout(Node* rootNode);

// Cap insets that do not fit the image shrink to one point in its middle (none for a side of zero length).
Rect restrictCapInsetRect(const Rect& capInsets, const Size& textureSize);

// The node's box in window frame units, origin at the top left, y growing downwards.
Rect convertBoundingBoxToScreen(Node* node);

} // namespace Helper

} // namespace engine::ui
