// How a layout answers the arrow keys: stepping through its children, leaving or wrapping at its ends, and choosing
// the child that takes focus when focus enters it from outside.
#include "engine/ui/Layout.h"

#include "engine/base/Log.h"
#include "engine/ui/LayoutParameter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

namespace engine::ui {

namespace {

Layout* asLayout(Node* node)
{
    return dynamic_cast<Layout*>(node);
}

Widget* asWidget(Node* node)
{
    return dynamic_cast<Widget*>(node);
}

// The index of node among the children, or -1.
int indexOfChild(const Vector<Node*>& children, const Node* node)
{
    int index = 0;
    for (Node* child : children) {
        if (child == node) {
            return index;
        }
        ++index;
    }
    return -1;
}

// A question a layout is answering. A layout may hand the question to its parent, and the parent back to it (a
// child layout that takes no focus, or keeps it from its children, is picked again and again): the same question
// asked again before it is answered means the search goes round for ever.
struct FocusQuestion
{
    const Layout* layout;
    Widget::FocusDirection direction;
    Widget* current;
    bool entering;

    bool operator==(const FocusQuestion&) const = default;
};

// The questions of the search under way, outermost first. Main thread only.
std::vector<FocusQuestion>& openFocusQuestions()
{
    static std::vector<FocusQuestion> questions;
    return questions;
}

// Far deeper than any widget tree nests; a search this deep is taken as one that does not end.
constexpr size_t kMaxOpenFocusQuestions = 1024;

// A node or widget with a small number beside it (a direction, a choice), as one key.
struct PointerKey
{
    const void* pointer;
    int number;

    bool operator==(const PointerKey&) const = default;
};

struct PointerKeyHash
{
    size_t operator()(const PointerKey& key) const
    {
        return std::hash<const void*>()(key.pointer) * 31u + static_cast<size_t>(key.number);
    }
};

struct DistanceKey
{
    const Layout* layout;
    const Widget* base;
    bool nearest;

    bool operator==(const DistanceKey&) const = default;
};

struct DistanceKeyHash
{
    size_t operator()(const DistanceKey& key) const
    {
        return (std::hash<const void*>()(key.layout) * 31u + std::hash<const void*>()(key.base)) * 2u +
               static_cast<size_t>(key.nearest);
    }
};

// What a search has worked out about the tree. Each level of a search asks again about the levels below it (their
// centres, sizes, distances, first plain widget, edges and loops); remembered, each is worked out once, where
// otherwise a search through nested layouts takes time growing with the cube of the depth. The answers depend on
// the tree alone, which only code outside the search changes: the focus callbacks and events, and a child search
// or next-widget function the application sets. The search forgets everything around each such call.
struct FocusSearchMemo
{
    std::unordered_map<const Widget*, Vec2> centres;
    std::unordered_map<const Layout*, Size> accumulatedSizes;
    std::unordered_map<DistanceKey, float, DistanceKeyHash> distances;
    std::unordered_map<const Layout*, Widget*> firstPlainWidgets;
    std::unordered_map<PointerKey, bool, PointerKeyHash> atEdge;
    std::unordered_map<PointerKey, bool, PointerKeyHash> ancestorLoops;

    void clear()
    {
        centres.clear();
        accumulatedSizes.clear();
        distances.clear();
        firstPlainWidgets.clear();
        atEdge.clear();
        ancestorLoops.clear();
    }
};

// The memo of the search under way, or null. Main thread only.
FocusSearchMemo*& activeMemo()
{
    static FocusSearchMemo* memo = nullptr;
    return memo;
}

// Makes a memo for the outermost call that needs one; the calls inside it share that memo.
class MemoScope
{
public:
    MemoScope()
    {
        if (activeMemo() == nullptr) {
            activeMemo() = &_own;
            _owner = true;
        }
    }
    ~MemoScope()
    {
        if (_owner) {
            activeMemo() = nullptr;
        }
    }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;

    FocusSearchMemo& memo() const { return *activeMemo(); }

private:
    FocusSearchMemo _own;
    bool _owner = false;
};

void forgetTheTree()
{
    if (FocusSearchMemo* memo = activeMemo()) {
        memo->clear();
    }
}

// Runs code the search does not own: what was worked out before may not hold inside it or after it.
template <class Call> auto outsideTheSearch(Call call)
{
    struct ForgetAfter
    {
        ForgetAfter() { forgetTheTree(); }
        ~ForgetAfter() { forgetTheTree(); }
    } forget;
    return call();
}

// Whether the walk from node up through its layout parents reaches the top in the direction: a line parent lets it
// go on only from its end in its own direction, and across itself always; any other layout parent stops it.
bool isAtEdge(Node* node, Widget::FocusDirection direction, FocusSearchMemo& memo)
{
    Layout* parent = asLayout(node->getParent());
    if (parent == nullptr) {
        return true;
    }
    const PointerKey key{node, static_cast<int>(direction)};
    if (auto known = memo.atEdge.find(key); known != memo.atEdge.end()) {
        return known->second;
    }
    const Vector<Node*>& children = parent->getChildren();
    const int index = indexOfChild(children, node);
    const int last = static_cast<int>(children.size()) - 1;
    bool continues = false;
    switch (parent->getLayoutType()) {
    case Layout::Type::HORIZONTAL:
        continues = direction == Widget::FocusDirection::LEFT    ? index == 0
                    : direction == Widget::FocusDirection::RIGHT ? index == last
                                                                 : true;
        break;
    case Layout::Type::VERTICAL:
        continues = direction == Widget::FocusDirection::UP     ? index == 0
                    : direction == Widget::FocusDirection::DOWN ? index == last
                                                                : true;
        break;
    default:
        break;
    }
    const bool atEdge = continues && isAtEdge(parent, direction, memo);
    memo.atEdge.emplace(key, atEdge);
    return atEdge;
}

// Whether a layout above node wraps focus round in the direction: the first that loops decides, by whether the
// direction runs along its line.
bool doesAncestorLoop(Node* node, Widget::FocusDirection direction, FocusSearchMemo& memo)
{
    Layout* parent = asLayout(node->getParent());
    if (parent == nullptr) {
        return false;
    }
    const PointerKey key{node, static_cast<int>(direction)};
    if (auto known = memo.ancestorLoops.find(key); known != memo.ancestorLoops.end()) {
        return known->second;
    }
    bool loops = false;
    bool decided = false;
    if (parent->isLoopFocus()) {
        const bool across = direction == Widget::FocusDirection::LEFT || direction == Widget::FocusDirection::RIGHT;
        switch (parent->getLayoutType()) {
        case Layout::Type::HORIZONTAL:
            decided = loops = across;
            break;
        case Layout::Type::VERTICAL:
            decided = loops = !across;
            break;
        default:
            decided = true;
            break;
        }
    }
    if (!decided) {
        loops = doesAncestorLoop(parent, direction, memo);
    }
    memo.ancestorLoops.emplace(key, loops);
    return loops;
}

} // namespace

int Layout::NearestChildSearch::operator()(FocusDirection direction, Widget* widget) const
{
    return layout->findNearestChildWidgetIndex(direction, widget);
}

int Layout::FarthestChildSearch::operator()(FocusDirection direction, Widget* widget) const
{
    return layout->findFarthestChildWidgetIndex(direction, widget);
}

Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    std::vector<FocusQuestion>& open = openFocusQuestions();
    const FocusQuestion question{this, direction, current, _isFocusPassing || isFocused()};
    if (std::find(open.begin(), open.end(), question) != open.end() || open.size() >= kMaxOpenFocusQuestions) {
        _isFocusPassing = false;
        log("Layout::findNextFocusedWidget: the search comes back to a question it is answering; focus stays");
        Widget* focused = getCurrentFocusedWidget();
        return focused != nullptr ? focused : open.front().current;
    }
    const MemoScope memo;
    open.push_back(question);
    Widget* next = answerFocusQuestion(direction, current);
    open.pop_back();
    return next;
}

Widget* Layout::answerFocusQuestion(FocusDirection direction, Widget* current)
{
    if (_isFocusPassing || isFocused()) {
        _isFocusPassing = false;
        Layout* parent = asLayout(getParent());
        if (_passFocusToChild) {
            Widget* widget = passFocusToChild(direction, current);
            if (widget == nullptr) {
                return nullptr;
            }
            if (asLayout(widget) != nullptr && parent != nullptr) {
                parent->_isFocusPassing = true;
                return parent->findNextFocusedWidget(direction, this);
            }
            return widget;
        }
        if (parent == nullptr) {
            return this;
        }
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
    }
    if (current == nullptr || (!current->isFocused() && asLayout(current) == nullptr)) {
        return current;
    }

    bool stepBack = false;
    bool stepForward = false;
    switch (_layoutType) {
    case Type::HORIZONTAL:
        stepBack = direction == FocusDirection::LEFT;
        stepForward = direction == FocusDirection::RIGHT;
        if (!stepBack && !stepForward && direction != FocusDirection::UP && direction != FocusDirection::DOWN) {
            return current;
        }
        break;
    case Type::VERTICAL:
        stepBack = direction == FocusDirection::UP;
        stepForward = direction == FocusDirection::DOWN;
        if (!stepBack && !stepForward && direction != FocusDirection::LEFT && direction != FocusDirection::RIGHT) {
            return current;
        }
        break;
    default:
        return current;
    }
    if (stepBack) {
        return getPreviousFocusedWidget(direction, current);
    }
    if (stepForward) {
        return getNextFocusedWidget(direction, current);
    }
    // Across the layout's line: leave it, unless it is at the edge and nothing above wraps.
    if (!isLastWidgetInContainer(this, direction) || isWidgetAncestorSupportLoopFocus(current, direction)) {
        return askAsAWidget(direction);
    }
    return current;
}

Widget* Layout::askAsAWidget(FocusDirection direction)
{
    // The widget's own search asks the application's next-widget function first, when one is set.
    if (onNextFocusedWidget) {
        return outsideTheSearch([&] { return Widget::findNextFocusedWidget(direction, this); });
    }
    return Widget::findNextFocusedWidget(direction, this);
}

void Layout::handOverFocus(Widget* losing, Widget* getting)
{
    outsideTheSearch([&] {
        dispatchFocusEvent(losing, getting);
        return 0;
    });
}

Widget* Layout::focusChild(FocusDirection direction, Widget* current, Widget* next)
{
    if (Layout* layout = asLayout(next)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    handOverFocus(current, next);
    return next;
}

Widget* Layout::stayOrLeave(FocusDirection direction, Widget* current)
{
    if (isLastWidgetInContainer(current, direction) && !isWidgetAncestorSupportLoopFocus(this, direction)) {
        return asLayout(current) != nullptr ? current : Widget::getCurrentFocusedWidget();
    }
    return askAsAWidget(direction);
}
Widget* Layout::getNextFocusedWidget(FocusDirection direction, Widget* current)
{
    const Vector<Node*>& children = getChildren();
    // Each pass moves one child on; a child that is no widget or takes no focus is passed over. Bounded so that
    // a list of children that take no focus cannot keep the walk going.
    for (size_t pass = 0; pass <= children.size() + 1; ++pass) {
        const int index = indexOfChild(children, current) + 1;
        Widget* next = nullptr;
        if (index < static_cast<int>(children.size())) {
            next = getChildWidgetByIndex(static_cast<size_t>(index));
        } else if (_loopFocus) {
            if (!checkFocusEnabledChild()) {
                return asLayout(current) != nullptr ? current : Widget::getCurrentFocusedWidget();
            }
            next = getChildWidgetByIndex(0);
        } else {
            return stayOrLeave(direction, current);
        }
        if (next == nullptr) {
            return current;
        }
        if (next->isFocusEnabled()) {
            return focusChild(direction, current, next);
        }
        current = next;
    }
    return current;
}

Widget* Layout::getPreviousFocusedWidget(FocusDirection direction, Widget* current)
{
    const Vector<Node*>& children = getChildren();
    for (size_t pass = 0; pass <= children.size() + 1; ++pass) {
        const int index = indexOfChild(children, current) - 1;
        Widget* previous = nullptr;
        if (index >= 0) {
            previous = getChildWidgetByIndex(static_cast<size_t>(index));
        } else if (_loopFocus) {
            if (!checkFocusEnabledChild()) {
                return asLayout(current) != nullptr ? current : Widget::getCurrentFocusedWidget();
            }
            previous = children.empty() ? nullptr : getChildWidgetByIndex(children.size() - 1);
        } else {
            return stayOrLeave(direction, current);
        }
        if (previous == nullptr) {
            return current;
        }
        if (previous->isFocusEnabled()) {
            return focusChild(direction, current, previous);
        }
        current = previous;
    }
    return current;
}

bool Layout::isLastWidgetInContainer(Widget* widget, FocusDirection direction) const
{
    if (widget == nullptr) {
        return true;
    }
    const MemoScope memo;
    return isAtEdge(widget, direction, memo.memo());
}

bool Layout::isWidgetAncestorSupportLoopFocus(Widget* widget, FocusDirection direction) const
{
    if (widget == nullptr) {
        return false;
    }
    const MemoScope memo;
    return doesAncestorLoop(widget, direction, memo.memo());
}

Widget* Layout::passFocusToChild(FocusDirection direction, Widget* current)
{
    if (!checkFocusEnabledChild()) {
        return this;
    }
    Widget* previous = Widget::getCurrentFocusedWidget();
    findProperSearchingFunctor(direction, previous);
    int index = 0;
    if (onPassFocusToChild) {
        const bool ownSearch = onPassFocusToChild.target<NearestChildSearch>() != nullptr ||
                               onPassFocusToChild.target<FarthestChildSearch>() != nullptr;
        index = ownSearch ? onPassFocusToChild(direction, previous)
                          : outsideTheSearch([&] { return onPassFocusToChild(direction, previous); });
    }
    Widget* widget = getChildWidgetByIndex(static_cast<size_t>(std::max(index, 0)));
    if (Layout* layout = asLayout(widget)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    if (widget != nullptr) {
        handOverFocus(current, widget);
    }
    return widget;
}

void Layout::findProperSearchingFunctor(FocusDirection direction, Widget* baseWidget)
{
    if (baseWidget == nullptr) {
        return;
    }
    Widget* first = findFirstNonLayoutWidget();
    // Without a plain widget inside there is no centre to compare with: the search stays as it is.
    if (first == nullptr) {
        return;
    }
    const Vec2 base = getWorldCenterPoint(baseWidget);
    const Vec2 firstCentre = getWorldCenterPoint(first);
    bool nearest = false;
    switch (direction) {
    case FocusDirection::LEFT:
        nearest = base.x > firstCentre.x;
        break;
    case FocusDirection::RIGHT:
        nearest = base.x <= firstCentre.x;
        break;
    case FocusDirection::UP:
        nearest = base.y < firstCentre.y;
        break;
    case FocusDirection::DOWN:
        nearest = base.y > firstCentre.y;
        break;
    default:
        return;
    }
    if (nearest) {
        onPassFocusToChild = NearestChildSearch{this};
    } else {
        onPassFocusToChild = FarthestChildSearch{this};
    }
}

Widget* Layout::findFirstNonLayoutWidget()
{
    const MemoScope memo;
    FocusSearchMemo& known = memo.memo();
    if (auto found = known.firstPlainWidgets.find(this); found != known.firstPlainWidgets.end()) {
        return found->second;
    }
    Widget* first = nullptr;
    for (Node* child : getChildren()) {
        if (Layout* layout = asLayout(child)) {
            first = layout->findFirstNonLayoutWidget();
        } else {
            first = asWidget(child);
        }
        if (first != nullptr) {
            break;
        }
    }
    known.firstPlainWidgets.emplace(this, first);
    return first;
}

int Layout::findFirstFocusEnabledWidgetIndex()
{
    int index = 0;
    for (Node* child : getChildren()) {
        Widget* widget = asWidget(child);
        if (widget != nullptr && widget->isFocusEnabled()) {
            return index;
        }
        ++index;
    }
    return 0;
}

int Layout::findNearestChildWidgetIndex(FocusDirection direction, Widget* baseWidget)
{
    return findChildWidgetIndexBy(direction, baseWidget, true);
}

int Layout::findFarthestChildWidgetIndex(FocusDirection direction, Widget* baseWidget)
{
    return findChildWidgetIndexBy(direction, baseWidget, false);
}

int Layout::findChildWidgetIndexBy(FocusDirection direction, Widget* baseWidget, bool nearest)
{
    if (baseWidget == nullptr || baseWidget == this) {
        return findFirstFocusEnabledWidgetIndex();
    }
    if (static_cast<int>(direction) < 0 || static_cast<int>(direction) > 3) {
        return 0;
    }
    const MemoScope memo;
    const Vec2 base = getWorldCenterPoint(baseWidget);
    float best = nearest ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    int found = 0;
    int index = 0;
    for (Node* child : getChildren()) {
        Widget* widget = asWidget(child);
        if (widget != nullptr && widget->isFocusEnabled()) {
            const Layout* layout = asLayout(widget);
            const float length = layout != nullptr ? layout->calculateDistanceBy(baseWidget, nearest)
                                                   : (getWorldCenterPoint(widget) - base).length();
            // Ties keep the earlier child.
            if (nearest ? length < best : length > best) {
                found = index;
                best = length;
            }
        }
        ++index;
    }
    return found;
}

float Layout::calculateNearestDistance(Widget* baseWidget) const
{
    return calculateDistanceBy(baseWidget, true);
}

float Layout::calculateFarthestDistance(Widget* baseWidget) const
{
    return calculateDistanceBy(baseWidget, false);
}

float Layout::calculateDistanceBy(Widget* baseWidget, bool nearest) const
{
    const MemoScope memo;
    FocusSearchMemo& known = memo.memo();
    const DistanceKey key{this, baseWidget, nearest};
    if (auto found = known.distances.find(key); found != known.distances.end()) {
        return found->second;
    }
    const Vec2 base = getWorldCenterPoint(baseWidget);
    float best = nearest ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    for (Node* child : getChildren()) {
        float length = 0.0f;
        if (const Layout* layout = asLayout(child)) {
            length = layout->calculateDistanceBy(baseWidget, nearest);
        } else if (Widget* widget = asWidget(child); widget != nullptr && widget->isFocusEnabled()) {
            length = (getWorldCenterPoint(widget) - base).length();
        } else {
            continue;
        }
        // Whole points: layouts a fraction of a point apart count as equally near.
        length = std::trunc(length);
        if (nearest ? length < best : length > best) {
            best = length;
        }
    }
    known.distances.emplace(key, best);
    return best;
}

Vec2 Layout::getWorldCenterPoint(Widget* widget) const
{
    const MemoScope memo;
    FocusSearchMemo& known = memo.memo();
    if (auto found = known.centres.find(widget); found != known.centres.end()) {
        return found->second;
    }
    const Layout* layout = asLayout(widget);
    const Size size = layout != nullptr ? layout->getLayoutAccumulatedSize() : widget->getContentSize();
    const Vec2 centre = widget->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
    known.centres.emplace(widget, centre);
    return centre;
}

Size Layout::getLayoutAccumulatedSize() const
{
    const MemoScope memo;
    FocusSearchMemo& known = memo.memo();
    if (auto found = known.accumulatedSizes.find(this); found != known.accumulatedSizes.end()) {
        return found->second;
    }
    Size size(0.0f, 0.0f);
    int counted = 0;
    for (Node* child : getChildren()) {
        if (const Layout* layout = asLayout(child)) {
            size = size + layout->getLayoutAccumulatedSize();
        } else if (Widget* widget = asWidget(child)) {
            ++counted;
            Margin margin;
            if (LayoutParameter* parameter = widget->getLayoutParameter()) {
                margin = parameter->getMargin();
            }
            size =
                size + widget->getContentSize() + Size(margin.right + margin.left, margin.top + margin.bottom) * 0.5f;
        }
    }
    // A line of widgets counts once across the line; without counted widgets there is nothing to take away.
    if (counted > 0) {
        const float share = static_cast<float>(counted - 1) / static_cast<float>(counted);
        if (_layoutType == Type::VERTICAL) {
            size = size - Size(size.width * share, 0.0f);
        } else if (_layoutType == Type::HORIZONTAL) {
            size = size - Size(0.0f, size.height * share);
        }
    }
    known.accumulatedSizes.emplace(this, size);
    return size;
}
bool Layout::checkFocusEnabledChild() const
{
    for (Node* child : getChildren()) {
        Widget* widget = asWidget(child);
        if (widget != nullptr && widget->isFocusEnabled()) {
            return true;
        }
    }
    return false;
}

Widget* Layout::getChildWidgetByIndex(size_t index) const
{
    const Vector<Node*>& children = getChildren();
    for (size_t i = index; i < children.size(); ++i) {
        if (Widget* widget = asWidget(children.at(i))) {
            return widget;
        }
    }
    for (size_t i = 0; i < index && i < children.size(); ++i) {
        if (Widget* widget = asWidget(children.at(i))) {
            return widget;
        }
    }
    return nullptr;
}

Widget* Layout::findFocusEnabledChildWidgetByIndex(size_t index) const
{
    const size_t count = getChildren().size();
    // One pass over the children: when none takes focus the answer is null.
    for (size_t step = 0; step < count; ++step) {
        Widget* widget = getChildWidgetByIndex(index + step);
        if (widget == nullptr) {
            return nullptr;
        }
        if (widget->isFocusEnabled()) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace engine::ui
