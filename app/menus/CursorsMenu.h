// The pop-up panel of the cursor overlay: cursors on or off, their orientation, tracking, the readout of the pair
// with its unit or reference span, and the unit of the FFT readout. It edits only the cursor settings record.
#pragma once

#include "app/shell/MenuLayer.h"

#include <cstdint>

namespace engine {
class Ref;
namespace ui {
class Button;
class Layout;
class Text;
} // namespace ui
} // namespace engine

class CursorsMenu : public MenuLayer
{
public:
    // Initialised and autoreleased; null when it cannot be made.
    static CursorsMenu* create();

    bool init() override;
    void formatLayout(engine::ui::Layout* layout) override;

    // The touch handler of every button and segment; acts on touch-ended (2) only.
    void onTouch(engine::Ref* sender, int32_t phase);

    // The record, on the scope-state singleton. Mode and unit are those of the current orientation.
    static bool isCursorsOn();
    static int32_t getOrientation();
    static bool isTracking();
    static int32_t getReadoutMode();
    static int32_t getUnit();
    static int32_t getFftUnit();
    static void setCursorsOn(bool on);
    static void setOrientation(int32_t orientation);
    static void setTracking(bool tracking);
    static void setReadoutMode(int32_t mode);
    // Unit 1 in phase or ratio mode also freezes the current cursor pair, sorted, as the reference span.
    static void setUnit(int32_t unit);
    static void setFftUnit(int32_t unit);

    engine::ui::Layout* getPowerRow() const { return _powerRow; }
    engine::ui::Button* getOffButton() const { return _offButton; }
    engine::ui::Button* getOnButton() const { return _onButton; }
    engine::ui::Layout* getOrientationRow() const { return _orientationRow; }
    engine::ui::Button* getHorizontalButton() const { return _horizontalButton; }
    engine::ui::Button* getVerticalButton() const { return _verticalButton; }
    engine::ui::Layout* getTrackingRow() const { return _trackingRow; }
    engine::ui::Button* getIndependentButton() const { return _independentButton; }
    engine::ui::Button* getTrackingButton() const { return _trackingButton; }
    engine::ui::Layout* getModeRow() const { return _modeRow; }
    engine::ui::Button* getBaseSegment() const { return _baseSegment; }
    engine::ui::Button* getPhaseSegment() const { return _phaseSegment; }
    engine::ui::Button* getRatioSegment() const { return _ratioSegment; }
    engine::ui::Layout* getUnitRow() const { return _unitRow; }
    engine::ui::Text* getUnitLabel() const { return _unitLabel; }
    engine::ui::Button* getUnitSegment1() const { return _unitSegment1; }
    engine::ui::Button* getUnitSegment2() const { return _unitSegment2; }
    engine::ui::Layout* getFftRow() const { return _fftRow; }
    engine::ui::Text* getFftLabel() const { return _fftLabel; }
    engine::ui::Button* getVoltsButton() const { return _voltsButton; }
    engine::ui::Button* getDbvButton() const { return _dbvButton; }

private:
    engine::ui::Button* makeButton(const char* title);
    engine::ui::Button* makeSegment(const char* title, int32_t position);
    void formatModeRow(float width, bool xy);
    void formatUnitRow(float width, bool xy);

    engine::ui::Layout* _powerRow = nullptr;
    engine::ui::Button* _offButton = nullptr;
    engine::ui::Button* _onButton = nullptr;
    engine::ui::Layout* _orientationRow = nullptr;
    engine::ui::Button* _horizontalButton = nullptr;
    engine::ui::Button* _verticalButton = nullptr;
    engine::ui::Layout* _trackingRow = nullptr;
    engine::ui::Button* _independentButton = nullptr;
    engine::ui::Button* _trackingButton = nullptr;
    engine::ui::Layout* _modeRow = nullptr;
    engine::ui::Button* _baseSegment = nullptr;
    engine::ui::Button* _phaseSegment = nullptr;
    engine::ui::Button* _ratioSegment = nullptr;
    engine::ui::Layout* _unitRow = nullptr;
    engine::ui::Text* _unitLabel = nullptr;
    engine::ui::Button* _unitSegment1 = nullptr;
    engine::ui::Button* _unitSegment2 = nullptr;
    engine::ui::Layout* _fftRow = nullptr;
    engine::ui::Text* _fftLabel = nullptr;
    engine::ui::Button* _voltsButton = nullptr;
    engine::ui::Button* _dbvButton = nullptr;
};
