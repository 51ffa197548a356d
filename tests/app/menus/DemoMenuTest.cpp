// The demo generator menu: titles, the enable rules, and its pickers' preselection, decoding and requests.
#include "app/menus/DemoMenu.h"

#include "MenuStageWithControl.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Phase = engine::ui::Widget::TouchEventType;
using Calls = std::vector<std::string>;
using Rows = std::vector<uint32_t>;

class DemoMenus : public menutest::MenuStageWithControl
{
protected:
    DemoMenu* openDemo() { return open<DemoMenu>(5); }

    // Only the ENDED phase opens a picker; drawing afterwards lets the menu apply any new titles
    // or enable states.
    void press(DemoMenu* menu, DemoMenu::RowId row)
    {
        menu->buttonAction(row, Phase::ENDED);
        draw();
    }

    // Returns "(none)" when the menu has no button for that row, so a missing row shows in the
    // failure message instead of crashing.
    static std::string title(DemoMenu* menu, DemoMenu::RowId row)
    {
        return menu->getButton(row) != nullptr ? menu->getButton(row)->getTitleText() : "(none)";
    }
};

TEST_F(DemoMenus, FactoryDefaultsShowTheSecondGenerationWithASineAndASquare)
{
    DemoMenu* menu = openDemo();
    ASSERT_NE(menu, nullptr);
    struct Case
    {
        DemoMenu::RowId row;
        const char* title;
        bool disabled;
    };
    // By default A is a sine, so its duty cycle is disabled, while the square on B keeps its duty;
    // the phase is disabled because the two waveforms differ.
    const Case cases[] = {
        {DemoMenu::HardwareRow, "Qelt-K2", false},    {DemoMenu::WaveformARow, "SINE", false},
        {DemoMenu::AmplitudeARow, "3.00 V", false},   {DemoMenu::FrequencyARow, "50.00 kHz", false},
        {DemoMenu::OffsetARow, "0.00 V", false},      {DemoMenu::DutyCycleARow, "0.50", true},
        {DemoMenu::WaveformBRow, "SQUARE", false},    {DemoMenu::AmplitudeBRow, "3.00 V", false},
        {DemoMenu::FrequencyBRow, "50.00 kHz", false}, {DemoMenu::OffsetBRow, "0.00 V", false},
        {DemoMenu::DutyCycleBRow, "0.50", false},     {DemoMenu::PhaseRow, "45\u00B0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(title(menu, c.row), c.title);
        EXPECT_EQ(isDisabled(menu->getButton(c.row)), c.disabled);
    }
    EXPECT_EQ(menu->getContentChildren().size(), 15u);
    for (engine::Node* row : menu->getContentChildren()) {
        // Every content row must fit within the menu's width.
        EXPECT_LE(row->getContentSize().width, menu->getContentSize().width);
    }
}

TEST_F(DemoMenus, ValueButtonsFollowWaveformGenerationAndEqualFrequencies)
{
    struct Case
    {
        const char* name;
        uint8_t waveformA;
        uint8_t waveformB;
        uint8_t generation;
        float frequencyB;
        // Disabled: A's amplitude, frequency, offset, duty; B's waveform, amplitude, duty; the phase.
        bool aValues;
        bool aDuty;
        bool bWaveform;
        bool bValues;
        bool bDuty;
        bool phase;
    };
    // As the cases show: phase is enabled only for two sines at equal frequency in the second
    // generation (50001 Hz already disables it); duty only for a square; the first generation
    // disables all of B and the phase; a waveform of 0 disables that generator's values.
    const Case cases[] = {
        {"two sines at one frequency", 1, 1, 1, 50000.0f, false, true, false, false, true, false},
        {"two sines at two frequencies", 1, 1, 1, 50001.0f, false, true, false, false, true, true},
        {"sine and square", 1, 2, 1, 50000.0f, false, true, false, false, false, true},
        {"first generation", 1, 1, 0, 50000.0f, false, true, true, true, true, true},
        {"A off", 0, 1, 1, 50000.0f, true, true, false, false, true, true},
        {"A square, B off", 2, 0, 1, 50000.0f, false, false, false, true, true, true},
        {"triangle and sawtooth", 3, 4, 1, 50000.0f, false, true, false, false, true, true},
        {"unknown code runs without duty", 9, 1, 1, 50000.0f, false, true, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // State is reset and all menus removed per case, so each menu opens on just the waveforms
        // and frequency set for that case.
        state->resetToDefaults();
        state->demo.generators[0].waveform = c.waveformA;
        state->demo.generators[1].waveform = c.waveformB;
        state->demo.generators[1].frequency = c.frequencyB;
        state->demo.demoGeneration = c.generation;
        DemoMenu* menu = openDemo();
        ASSERT_NE(menu, nullptr);
        for (DemoMenu::RowId row : {DemoMenu::AmplitudeARow, DemoMenu::FrequencyARow, DemoMenu::OffsetARow}) {
            EXPECT_EQ(isDisabled(menu->getButton(row)), c.aValues) << row;
        }
        EXPECT_EQ(isDisabled(menu->getButton(DemoMenu::DutyCycleARow)), c.aDuty);
        EXPECT_FALSE(isDisabled(menu->getButton(DemoMenu::WaveformARow)));
        EXPECT_EQ(isDisabled(menu->getButton(DemoMenu::WaveformBRow)), c.bWaveform);
        for (DemoMenu::RowId row : {DemoMenu::AmplitudeBRow, DemoMenu::FrequencyBRow, DemoMenu::OffsetBRow}) {
            EXPECT_EQ(isDisabled(menu->getButton(row)), c.bValues) << row;
        }
        EXPECT_EQ(isDisabled(menu->getButton(DemoMenu::DutyCycleBRow)), c.bDuty);
        EXPECT_EQ(isDisabled(menu->getButton(DemoMenu::PhaseRow)), c.phase);
        MenuController::removeAllMenus();
    }
}

TEST_F(DemoMenus, PickersOpenOnTheCurrentValue)
{
    struct Case
    {
        const char* name;
        DemoMenu::RowId row;
        void (*set)(DemoSettings&);
        Rows rows;
        uint32_t columns;
    };
    const Case cases[] = {
        {"amplitude 3 V", DemoMenu::AmplitudeARow, [](DemoSettings&) {}, {0, 3, 0, 1}, 4},
        {"amplitude 50 mV", DemoMenu::AmplitudeBRow, [](DemoSettings& d) { d.generators[1].amplitude = 0.05f; },
         {0, 50, 0, 0}, 4},
        {"frequency 50 kHz", DemoMenu::FrequencyARow, [](DemoSettings&) {}, {0, 50, 0, 1}, 4},
        {"frequency 99.99 MHz", DemoMenu::FrequencyARow, [](DemoSettings& d) { d.generators[0].frequency = 9.999e7f; },
         {0, 99, 99, 2}, 4},
        {"offset -1.5 V", DemoMenu::OffsetBRow, [](DemoSettings& d) { d.generators[1].offset = -1.5f; },
         {0, 1, 50, 1}, 4},
        {"offset 0", DemoMenu::OffsetARow, [](DemoSettings&) {}, {1, 0, 0, 0}, 4},
        {"duty 0.5", DemoMenu::DutyCycleARow, [](DemoSettings&) {}, {0, 0, 5, 0}, 4},
        {"duty NaN", DemoMenu::DutyCycleARow, [](DemoSettings& d) { d.generators[0].duty = std::nanf(""); }, {0, 0, 0, 0},
         4},
        {"hardware K2", DemoMenu::HardwareRow, [](DemoSettings&) {}, {1}, 1},
        {"hardware K1", DemoMenu::HardwareRow, [](DemoSettings& d) { d.demoGeneration = 0; }, {0}, 1},
        {"waveform square", DemoMenu::WaveformBRow, [](DemoSettings&) {}, {2}, 1},
        {"waveform unknown", DemoMenu::WaveformARow, [](DemoSettings& d) { d.generators[0].waveform = 9; }, {0}, 1},
        {"phase 45", DemoMenu::PhaseRow, [](DemoSettings&) {}, {1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->resetToDefaults();
        // Every button takes presses: the rules above only change looks.
        c.set(state->demo);
        DemoMenu* menu = openDemo();
        ASSERT_NE(menu, nullptr);
        // The BEGAN phase opens nothing: the demo menu is still the only one.
        menu->buttonAction(c.row, Phase::BEGAN);
        EXPECT_EQ(controller->getMenus().size(), 1u);
        press(menu, c.row);
        PickerViewMenu* picker = topPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->getSelectedRows(), c.rows);
        // The column count is the open picker's: four for value wheels, one for model, waveform
        // and phase lists.
        EXPECT_EQ(menu->numberOfColumns(), c.columns);
        MenuController::removeAllMenus();
    }
}

TEST_F(DemoMenus, ClosingAPickerStoresTheDialledValueAndClearsTheTraces)
{
    struct Case
    {
        const char* name;
        DemoMenu::RowId row;
        Rows dialled;
        float (*read)(const DemoSettings&);
        float expected;
    };
    const Case cases[] = {
        {"amplitude 50 mV", DemoMenu::AmplitudeARow, {0, 50, 0, 0},
         [](const DemoSettings& d) { return d.generators[0].amplitude; }, 0.05f},
        {"amplitude 1.25 V on B", DemoMenu::AmplitudeBRow, {0, 1, 25, 1},
         [](const DemoSettings& d) { return d.generators[1].amplitude; }, 1.25f},
        {"frequency 99.99 MHz", DemoMenu::FrequencyARow, {0, 99, 99, 2},
         [](const DemoSettings& d) { return d.generators[0].frequency; }, 9.999e7f},
        {"frequency 0 Hz becomes the smallest step", DemoMenu::FrequencyARow, {0, 0, 0, 0},
         [](const DemoSettings& d) { return d.generators[0].frequency; }, 0.01f},
        {"offset -1.5 V", DemoMenu::OffsetARow, {0, 1, 50, 1},
         [](const DemoSettings& d) { return d.generators[0].offset; }, -1.5f},
        {"offset +20 mV", DemoMenu::OffsetBRow, {1, 20, 0, 0},
         [](const DemoSettings& d) { return d.generators[1].offset; }, 0.02f},
        {"duty 0.25", DemoMenu::DutyCycleBRow, {0, 0, 2, 5},
         [](const DemoSettings& d) { return d.generators[1].duty; }, 0.25f},
        {"duty 1.99 is at most 1", DemoMenu::DutyCycleBRow, {0, 1, 9, 9},
         [](const DemoSettings& d) { return d.generators[1].duty; }, 1.0f},
        {"waveform triangle", DemoMenu::WaveformARow, {3},
         [](const DemoSettings& d) { return float(d.generators[0].waveform); }, 3.0f},
        {"phase 270", DemoMenu::PhaseRow, {6}, [](const DemoSettings& d) { return float(d.phaseIndex); }, 6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->resetToDefaults();
        DemoMenu* menu = openDemo();
        ASSERT_NE(menu, nullptr);
        control.calls.clear();
        press(menu, c.row);
        // Each close stores the decoded value and sends exactly one "reconfigure 11" request, and
        // the menu forgets which generator it was editing (-1).
        dialAndClose(c.dialled);
        EXPECT_FLOAT_EQ(c.read(state->demo), c.expected);
        EXPECT_EQ(control.calls, Calls{"reconfigure 11"});
        EXPECT_EQ(menu->getGeneratorIndex(), -1);
        MenuController::removeAllMenus();
    }

    // Reopening on a stored 99.99 MHz shows 99.99 MHz again.
    DemoMenu* menu = openDemo();
    press(menu, DemoMenu::FrequencyARow);
    ASSERT_NE(topPicker(), nullptr);
    dialAndClose({0, 99, 99, 2});
    press(menu, DemoMenu::FrequencyARow);
    EXPECT_EQ(topPicker()->getSelectedRows(), (Rows{0, 99, 99, 2}));
    EXPECT_EQ(title(menu, DemoMenu::FrequencyARow), "99.99 MHz");
}

TEST_F(DemoMenus, OnlyAChangedModelRestartsIdentification)
{
    DemoMenu* menu = openDemo();
    ASSERT_NE(menu, nullptr);
    // Choosing the model already in use sends nothing; a different model sends "state 3", retitles
    // the button and disables B's waveform as in the first generation.
    press(menu, DemoMenu::HardwareRow);
    dialAndClose({1});
    EXPECT_TRUE(control.calls.empty());
    EXPECT_EQ(state->demo.demoGeneration, 1);

    press(menu, DemoMenu::HardwareRow);
    dialAndClose({0});
    EXPECT_EQ(control.calls, Calls{"state 3"});
    EXPECT_EQ(state->demo.demoGeneration, 0);
    EXPECT_EQ(title(menu, DemoMenu::HardwareRow), "Qelt-K1");
    EXPECT_TRUE(isDisabled(menu->getButton(DemoMenu::WaveformBRow)));
}

TEST_F(DemoMenus, WhileAnAccessoryIsConnectedChangesAreStoredButTheDeviceIsLeftAlone)
{
    // The menu was open when the accessory came: identifying again or reconfiguring with the traces cleared would
    // start the real device over and drop its traces.
    DemoMenu* menu = openDemo();
    ASSERT_NE(menu, nullptr);
    // With an accessory connected the values are still stored, as the checks after the loop show,
    // but no request reaches the device.
    state->connected.store(1);
    struct Case
    {
        const char* name;
        DemoMenu::RowId row;
        Rows dialled;
    };
    const Case cases[] = {
        {"model", DemoMenu::HardwareRow, {0}},
        {"waveform", DemoMenu::WaveformARow, {3}},
        {"amplitude", DemoMenu::AmplitudeARow, {0, 1, 25, 1}},
        {"phase", DemoMenu::PhaseRow, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control.calls.clear();
        press(menu, c.row);
        dialAndClose(c.dialled);
        EXPECT_EQ(control.calls, Calls{});
    }
    EXPECT_EQ(state->demo.demoGeneration, 0);
    EXPECT_EQ(state->demo.generators[0].waveform, 3);
    EXPECT_FLOAT_EQ(state->demo.generators[0].amplitude, 1.25f);
    EXPECT_EQ(state->demo.phaseIndex, 6);
    // The flag is cleared again so the shared state does not carry the connection into later
    // tests.
    state->connected.store(0);
}

TEST_F(DemoMenus, ClosingChannelBWaveformUnmovedStillReconfigures)
{
    DemoMenu* menu = openDemo();
    ASSERT_NE(menu, nullptr);
    // Closing the B waveform picker without moving it still stores the current SQUARE (2) and
    // reconfigures; only the generator index is forgotten, the picker type stays.
    press(menu, DemoMenu::WaveformBRow);
    EXPECT_EQ(menu->getGeneratorIndex(), 1);
    EXPECT_EQ(menu->getPickerType(), DemoMenu::WaveformPicker);
    MenuController::popTopMenu(false);
    EXPECT_EQ(control.calls, Calls{"reconfigure 11"});
    EXPECT_EQ(state->demo.generators[1].waveform, 2);
    EXPECT_EQ(menu->getGeneratorIndex(), -1);
    EXPECT_EQ(menu->getPickerType(), DemoMenu::WaveformPicker);

    // A picker closed with nothing to read stores and sends nothing, and forgets the generator.
    control.calls.clear();
    press(menu, DemoMenu::AmplitudeARow);
    PickerViewMenu* picker = topPicker();
    ASSERT_NE(picker, nullptr);
    // Without a delegate the pop does not report back, so didChangeSelection is called by hand
    // with no picker to read from.
    picker->setDelegate(nullptr);
    MenuController::popTopMenu(false);
    menu->didChangeSelection(nullptr);
    EXPECT_TRUE(control.calls.empty());
    EXPECT_EQ(menu->getGeneratorIndex(), -1);
}

TEST(DemoPickerRows, TitlesConversionsAndDutyCycleWheels)
{
    // Out-of-range inputs fall back to the first entry: row 2 gives generation 0, generation 7
    // gives row 0, waveform row 5 and phase 8 give 0.
    EXPECT_EQ(DemoMenu::rowToGeneration(1), 1);
    EXPECT_EQ(DemoMenu::rowToGeneration(2), 0);
    EXPECT_EQ(DemoMenu::generationToRow(7), 0u);
    EXPECT_EQ(DemoMenu::rowToWaveform(4), 4);
    EXPECT_EQ(DemoMenu::rowToWaveform(5), 0);
    EXPECT_EQ(DemoMenu::phaseToRow(7), 7u);
    EXPECT_EQ(DemoMenu::phaseToRow(8), 0u);
    EXPECT_EQ(DemoMenu::getModelTitle(2), "?");
    EXPECT_EQ(DemoMenu::getWaveformTitle(5), "UNKNOWN");
    // Phase rows step by 45 degrees, so row 7 reads 315°; past the list the title is "?".
    EXPECT_EQ(DemoMenu::getPhaseTitle(7), "315\u00B0");
    EXPECT_EQ(DemoMenu::getPhaseTitle(8), "?");

    struct Case
    {
        const char* name;
        float duty;
        UnitValuePicker::Rows rows;
    };
    const Case cases[] = {
        {"half", 0.5f, {0, 0, 5, 0}},     {"zero", 0.0f, {0, 0, 0, 0}},      {"below 0.01", 0.0099f, {0, 0, 0, 0}},
        {"one", 1.0f, {0, 1, 0, 0}},      {"beyond the wheels", 2.5f, {0, 1, 9, 9}},
        {"rounds", 0.237f, {0, 0, 2, 4}}, {"negative shows its size", -0.3f, {0, 0, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DemoMenu::dutyCycleRows(c.duty), c.rows);
    }
    // Every dialable duty cycle up to 1 reopens on its own wheels.
    for (uint32_t hundredths = 1; hundredths <= 100; ++hundredths) {
        const Rows rows{0, hundredths / 100, hundredths / 10 % 10, hundredths % 10};
        const UnitValuePicker::Rows back = DemoMenu::dutyCycleRows(DemoMenu::dutyCycleForRows(rows));
        EXPECT_EQ(Rows(back.begin(), back.end()), rows) << hundredths;
    }
    // A row list shorter than four wheels decodes to 0.
    EXPECT_EQ(DemoMenu::dutyCycleForRows({0, 1}), 0.0f);
}

TEST_F(DemoMenus, PickerTitles)
{
    DemoMenu* menu = openDemo();
    ASSERT_NE(menu, nullptr);
    // With no picker open there is nothing to describe: "UNKNOWN" and no rows.
    EXPECT_EQ(menu->titleForRow(0, 0), "UNKNOWN");
    EXPECT_EQ(menu->numberOfRows(0), 0u);
    struct Case
    {
        DemoMenu::RowId button;
        uint32_t column;
        uint32_t row;
        const char* title;
        uint32_t rows;
    };
    const Case cases[] = {
        {DemoMenu::HardwareRow, 0, 0, "Qelt-K1", 2},   {DemoMenu::HardwareRow, 0, 1, "Qelt-K2", 2},
        {DemoMenu::WaveformARow, 0, 4, "SAWTOOTH", 5}, {DemoMenu::WaveformARow, 0, 6, "NONE", 5},
        {DemoMenu::PhaseRow, 0, 2, "90\u00B0", 8},    {DemoMenu::PhaseRow, 0, 9, "0\u00B0", 8},
        {DemoMenu::AmplitudeARow, 0, 0, "+", 1},       {DemoMenu::AmplitudeARow, 3, 1, "V", 2},
        {DemoMenu::OffsetARow, 0, 0, "-", 2},          {DemoMenu::OffsetARow, 3, 0, "mV", 2},
        {DemoMenu::FrequencyARow, 3, 1, "kHz", 3},     {DemoMenu::FrequencyARow, 1, 5, "05.", 100},
        {DemoMenu::DutyCycleARow, 1, 1, "1.", 2},      {DemoMenu::DutyCycleARow, 2, 7, "7", 10},
        {DemoMenu::DutyCycleARow, 3, 12, "-", 10},     {DemoMenu::DutyCycleARow, 0, 1, "--", 1},
        {DemoMenu::DutyCycleARow, 4, 0, "--", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        press(menu, c.button);
        EXPECT_EQ(menu->titleForRow(c.column, c.row), c.title);
        EXPECT_EQ(menu->numberOfRows(c.column), c.rows);
        // Each picker is closed before the next press so titleForRow always reads the picker just
        // opened.
        MenuController::popTopMenu(false);
    }
}

TEST_F(DemoMenus, AccessorsActOnGeneratorsZeroAndOneAndClampTheDutyCycle)
{
    DemoMenu* menu = openDemo();
    ASSERT_NE(menu, nullptr);
    // Generator indices other than 0 and 1 are ignored: 2 reads 0 and -1 leaves the default 50000
    // Hz.
    menu->setAmplitude(2, 9.0f);
    EXPECT_EQ(menu->getAmplitude(2), 0.0f);
    // Duty cycles are clamped to the range 0 to 1 on the way in.
    menu->setDutyCycle(1, 1.5f);
    EXPECT_EQ(state->demo.generators[1].duty, 1.0f);
    menu->setDutyCycle(0, -0.5f);
    EXPECT_EQ(menu->getDutyCycle(0), 0.0f);
    menu->setFrequency(-1, 3.0f);
    EXPECT_EQ(state->demo.generators[0].frequency, 50000.0f);
}

} // namespace
