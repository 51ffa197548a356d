// The engine's helpers that need nodes: the screen capture, the capture of one node into an image, searches below a
// node and the bounding box of a node with all its descendants.
#pragma once

#include "engine/util/Rect.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Image;
class Node;
class Sprite;

namespace utils {

// Saves the next finished frame as a PNG or JPEG file (by the name's extension); a relative name is put under the
// writable path. afterCaptured runs on the main thread with the outcome and the path. A second request before the
// first one starts is dropped without an answer.
void captureScreen(const std::function<void(bool, const std::string&)>& afterCaptured, const std::string& filename);
// The step that receives the read-back frame (RGBA8888 rows from the top down), on the thread that reports the frame
// finished.
void onCaptureScreen(const std::function<void(bool, const std::string&)>& afterCaptured, const std::string& filename,
                     const unsigned char* pixels, int width, int height);
// Renders the node alone into an image before the next frame is drawn; imageCallback runs on the main thread and
// owns the image. One pending capture per node.
void captureNode(Node* startNode, std::function<void(Image*)> imageCallback, float scale = 1.0f);

// A sprite (autoreleased) over the image that the base64 text holds, filtered nearest; null when the text holds
// no image the image reader accepts.
Sprite* createSpriteFromBase64(const char* base64String);
// The same, with the texture kept in the director's texture cache under key and taken from there next time.
Sprite* createSpriteFromBase64Cached(const char* base64String, const char* key);

// Every node the name pattern finds below the node, in the order found.
std::vector<Node*> findChildren(const Node& node, const std::string& name);
// Depth first: the direct child of that name or tag, else the first hit below each child in order; null when none.
Node* findChild(Node* levelRoot, const std::string& name);
Node* findChild(Node* levelRoot, int tag);
// The world-space box of the node's content and of its visible descendants'; empty when none has an area.
Rect getCascadeBoundingBox(Node* node);

} // namespace utils
} // namespace engine
