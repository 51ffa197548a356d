// The container widget: holds children, draws an optional colour, gradient or image background, clips its children
// to its rectangle by stencil or scissor, and places its child widgets through a layout manager by its type.
#pragma once

#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/ui/LayoutManager.h"
#include "engine/ui/ResourceData.h"
#include "engine/ui/Widget.h"
#include "engine/util/Color.h"
#include "engine/util/ObjectFactory.h"
#include "engine/util/Rect.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class DrawNode;
class LayerColor;
class LayerGradient;
class StencilStateManager;
} // namespace engine

namespace engine::ui {

class Scale9Sprite;

// Main thread only; the scissor callbacks run later on the same thread, while the renderer executes the frame.
class Layout : public Widget, public LayoutProtocol
{
public:
    enum class Type : int {
        ABSOLUTE = 0,
        VERTICAL = 1,
        HORIZONTAL = 2,
        RELATIVE = 3,
    };
    enum class ClippingType : int {
        STENCIL = 0,
        SCISSOR = 1,
    };
    enum class BackGroundColorType : int {
        NONE = 0,
        SOLID = 1,
        GRADIENT = 2,
    };

    static Layout* create();
    static Ref* createInstance();

    // Background colour.
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    const Color3B& getBackGroundColor() const { return _cColor; }
    void setBackGroundColor(const Color3B& startColor, const Color3B& endColor);
    const Color3B& getBackGroundStartColor() const { return _gStartColor; }
    const Color3B& getBackGroundEndColor() const { return _gEndColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _cOpacity; }
    void setBackGroundColorVector(const Vec2& vector);
    const Vec2& getBackGroundColorVector() const { return _alongVector; }

    // Background image.
    void setBackGroundImage(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void removeBackGroundImage();
    ResourceData getRenderFile();
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    // Stored as given.
    void setBackGroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackGroundImageColor(const Color3B& color);
    const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }
    void setBackGroundImageOpacity(uint8_t opacity);
    uint8_t getBackGroundImageOpacity() const { return _backGroundImageOpacity; }
    const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
    Scale9Sprite* getBackGroundImage() const { return _backGroundImage; }

    // Clipping.
    virtual void setClippingEnabled(bool enabled);
    bool isClippingEnabled() const override { return _clippingEnabled; }
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return _clippingType; }
    // The world-space rectangle the scissor clips to, cut to the rectangles of clipping layouts above.
    const Rect& getClippingRect();

    // Placing the children.
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    virtual void requestDoLayout();
    void doLayout() override;
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override;
    const Vector<Node*>& getLayoutElements() const override;

    // Children.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Focus flags.
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }
    // Picks the child that receives focus.
    std::function<int(FocusDirection, Widget*)> onPassFocusToChild;
    // The arrow keys inside a layout: a step to the neighbouring child, leaving or wrapping at the ends, and the
    // child nearest to (or farthest from) the widget that had focus when focus enters from outside.
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;

    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Widget::visit;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    bool init() override;

protected:
    Layout();
    ~Layout() override;

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    bool isLayoutContainer() const override { return true; }

    void stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void setStencilClippingSize(const Size& size);
    void onBeforeVisitScissor();
    void onAfterVisitScissor();
    void supplyTheLayoutParameterLackToChild(Widget* child);
    void addBackGroundImage();
    void updateBackGroundImageColor();
    void updateBackGroundImageOpacity();
    void updateBackGroundImageRGBA();
    // The nearest layout above with clipping on, searched through layouts only; not kept past the call.
    Layout* findClippingParent() const;
    // Makes the clipping rectangles of the layouts below recomputed, so that none is cut by a stale parent.
    void invalidateDescendantClippingRects();

    // Focus navigation.
    // findNextFocusedWidget without its guard against a search that never ends.
    Widget* answerFocusQuestion(FocusDirection direction, Widget* current);
    Widget* passFocusToChild(FocusDirection direction, Widget* current);
    Widget* getNextFocusedWidget(FocusDirection direction, Widget* current);
    Widget* getPreviousFocusedWidget(FocusDirection direction, Widget* current);
    bool isLastWidgetInContainer(Widget* widget, FocusDirection direction) const;
    bool isWidgetAncestorSupportLoopFocus(Widget* widget, FocusDirection direction) const;
    void findProperSearchingFunctor(FocusDirection direction, Widget* baseWidget);
    int findNearestChildWidgetIndex(FocusDirection direction, Widget* baseWidget);
    int findFarthestChildWidgetIndex(FocusDirection direction, Widget* baseWidget);
    float calculateNearestDistance(Widget* baseWidget) const;
    float calculateFarthestDistance(Widget* baseWidget) const;
    // The two searches and the two distances differ only in which end of the comparison wins.
    int findChildWidgetIndexBy(FocusDirection direction, Widget* baseWidget, bool nearest);
    float calculateDistanceBy(Widget* baseWidget, bool nearest) const;
    Vec2 getWorldCenterPoint(Widget* widget) const;
    Size getLayoutAccumulatedSize() const;
    Widget* findFirstNonLayoutWidget();
    int findFirstFocusEnabledWidgetIndex();
    bool checkFocusEnabledChild() const;
    Widget* getChildWidgetByIndex(size_t index) const;
    Widget* findFocusEnabledChildWidgetByIndex(size_t index) const;
    // The child searches the layout sets itself, told apart from one the application sets.
    struct NearestChildSearch
    {
        Layout* layout;
        int operator()(FocusDirection direction, Widget* widget) const;
    };
    struct FarthestChildSearch
    {
        Layout* layout;
        int operator()(FocusDirection direction, Widget* widget) const;
    };
    // The widget's own search from this layout, which hands the question to the parent layout.
    Widget* askAsAWidget(FocusDirection direction);
    // Moves focus, running the focus callbacks and sending the focus event.
    void handOverFocus(Widget* losing, Widget* getting);
    // Hands focus to a child: a layout child is asked to take it in turn.
    Widget* focusChild(FocusDirection direction, Widget* current, Widget* next);
    // At the end of the line: focus stays, unless the layout can be left that way.
    Widget* stayOrLeave(FocusDirection direction, Widget* current);

    bool _backGroundScale9Enabled = false;
    Scale9Sprite* _backGroundImage = nullptr;
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Size _backGroundImageTextureSize;
    Color3B _backGroundImageColor = Color3B::WHITE;
    uint8_t _backGroundImageOpacity = 255;
    LayerColor* _colorRender = nullptr;
    LayerGradient* _gradientRender = nullptr;
    Color3B _cColor = Color3B::WHITE;
    Color3B _gStartColor = Color3B::WHITE;
    Color3B _gEndColor = Color3B::WHITE;
    Vec2 _alongVector{0.0f, -1.0f};
    uint8_t _cOpacity = 255;
    bool _clippingEnabled = false;
    Type _layoutType = Type::ABSOLUTE;
    ClippingType _clippingType = ClippingType::STENCIL;
    DrawNode* _clippingStencil = nullptr;
    bool _scissorOldState = false;
    Rect _clippingOldRect;
    Rect _clippingRect;
    bool _clippingRectDirty = true;
    std::unique_ptr<StencilStateManager> _stencilStateManager;
    GroupCommand _groupCommand;
    CallbackCommand _beforeVisitCmdStencil;
    CallbackCommand _afterDrawStencilCmd;
    CallbackCommand _afterVisitCmdStencil;
    CallbackCommand _beforeVisitCmdScissor;
    CallbackCommand _afterVisitCmdScissor;
    bool _doLayoutDirty = true;
    bool _isInterceptTouch = false;
    bool _loopFocus = false;
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;

private:
    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
