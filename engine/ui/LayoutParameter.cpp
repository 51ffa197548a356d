/*
 * Implements the margin value type and the cloning machinery of the three layout parameter
 * classes. Each create allocates without throwing and autoreleases, returning null if allocation
 * fails. clone asks the virtual createCloneInstance for a fresh object of the receiver's class,
 * then the virtual copyProperties fills it. The base copies the margin, and each subclass first
 * calls the base and then copies its own fields only when the model is of its own class.
 */
#include "engine/ui/LayoutParameter.h"

#include <new>

namespace engine::ui {

// Built from the default member values, so all four distances are zero.
const Margin Margin::ZERO = Margin();

void Margin::setMargin(float l, float t, float r, float b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

bool Margin::operator==(const Margin& other) const
{
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
}

LayoutParameter* LayoutParameter::create()
{
    auto* parameter = new (std::nothrow) LayoutParameter();
    if (parameter != nullptr) {
        parameter->autorelease();
    }
    return parameter;
}

LayoutParameter* LayoutParameter::clone()
{
    LayoutParameter* copy = createCloneInstance();
    if (copy != nullptr) {
        // The layout type is not copied; the constructor of the new instance has already set it.
        copy->copyProperties(this);
    }
    return copy;
}

LayoutParameter* LayoutParameter::createCloneInstance()
{
    return LayoutParameter::create();
}

void LayoutParameter::copyProperties(LayoutParameter* model)
{
    if (model != nullptr) {
        // A null model leaves the margin at its current value.
        _margin = model->_margin;
    }
}

LinearLayoutParameter* LinearLayoutParameter::create()
{
    auto* parameter = new (std::nothrow) LinearLayoutParameter();
    if (parameter != nullptr) {
        parameter->autorelease();
    }
    return parameter;
}

LayoutParameter* LinearLayoutParameter::createCloneInstance()
{
    return LinearLayoutParameter::create();
}

void LinearLayoutParameter::copyProperties(LayoutParameter* model)
{
    LayoutParameter::copyProperties(model);
    // A model of another class passes on only its margin, and the gravity stays as it was.
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) {
        setGravity(linear->_linearGravity);
    }
}

RelativeLayoutParameter* RelativeLayoutParameter::create()
{
    auto* parameter = new (std::nothrow) RelativeLayoutParameter();
    if (parameter != nullptr) {
        parameter->autorelease();
    }
    return parameter;
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance()
{
    return RelativeLayoutParameter::create();
}

void RelativeLayoutParameter::copyProperties(LayoutParameter* model)
{
    LayoutParameter::copyProperties(model);
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
        // The pass flag _put is not copied, so the copy starts with its default of false.
        setAlign(relative->_relativeAlign);
        setRelativeToWidgetName(relative->_relativeWidgetName);
        setRelativeName(relative->_relativeLayoutName);
    }
}

} // namespace engine::ui
