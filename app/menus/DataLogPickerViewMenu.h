// The data-log file menu: a wheel listing the files of the data-log folder (CSV logs and screenshots) under a
// DELETE button that removes the selected file after a confirmation, and an EMAIL button that is always disabled.
#pragma once

#include "app/shell/AlertViewLayer.h"
#include "app/shell/PickerViewMenu.h"

#include <cstdint>
#include <string>
#include <vector>

class DataLogPickerViewMenu : public PickerViewMenu, public PickerViewDataSource, public AlertViewDelegate
{
public:
    // Initialised and autoreleased; null when it cannot be made.
    static DataLogPickerViewMenu* create();

    bool init() override;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;
    void alertViewLayerDidDismiss(AlertViewLayer* alertView, int buttonIndex) override;

    // The folder listing, each call reading the folder anew: the number of regular files, and the name of the
    // k-th one in the order the file system gives them ("[Unknown]" when there is none).
    static uint32_t countDataLogFiles();
    static std::string getDataLogFileName(uint32_t index);
    // The regular files of a folder in one pass, unsorted; hidden files are listed, sub-folders are not.
    static std::vector<std::string> listRegularFiles(const std::string& folder);
    // Whether this process holds the file open (the data log being written).
    static bool isFileOpenInThisProcess(const std::string& path);

    // The touch handler of DELETE and EMAIL; acts on touch-ended (2) only.
    void onTouch(engine::Ref* sender, int32_t phase);

    // The file names of the last rebuild, in wheel order.
    const std::vector<std::string>& getFileNames() const { return _fileNames; }
    engine::ui::Button* getDeleteButton() const { return _deleteButton; }
    engine::ui::Button* getEmailButton() const { return _emailButton; }
    engine::ui::Layout* getButtonRow() const { return _buttonRow; }

    uint32_t numberOfColumns() override { return 1; }
    uint32_t numberOfRows(uint32_t column) override;
    std::string titleForRow(uint32_t column, uint32_t row) override;

private:
    // The name of the selected row, empty when no file is selected.
    std::string selectedFileName() const;

    engine::ui::Layout* _buttonRow = nullptr;
    engine::ui::Button* _deleteButton = nullptr;
    engine::ui::Button* _emailButton = nullptr;
    std::vector<std::string> _fileNames;
    // Held while a confirmation that will call back is shown.
    bool _awaitingAnswer = false;
};
