#include "app/menus/DataLogPickerViewMenu.h"
#include "app/menus/MenuSupport.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>
#include <sys/stat.h>

using engine::ui::Widget;

namespace {

const char* const unknownFileName = "[Unknown]";

// Some file systems leave the entry type unknown; the file itself then says what it is.
bool isRegularFile(const std::string& folder, const dirent* entry)
{
    if (entry->d_type == DT_REG) {
        return true;
    }
    if (entry->d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat info {};
    return ::lstat((folder + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void showAlert(const std::string& title, const std::string& message, AlertViewDelegate* delegate)
{
    AlertViewLayer* alert = AlertViewLayer::create(title, message, delegate != nullptr ? "CANCEL" : "", {"OK"});
    if (alert == nullptr) {
        engine::log("DataLogPickerViewMenu: cannot show the alert \"%s\"", title.c_str());
        return;
    }
    alert->setDelegate(delegate);
    alert->show();
}

} // namespace

DataLogPickerViewMenu* DataLogPickerViewMenu::create()
{
    auto* menu = new (std::nothrow) DataLogPickerViewMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool DataLogPickerViewMenu::init()
{
    if (!PickerViewMenu::init()) {
        return false;
    }
    setDataSource(this);
    // A file is picked with care: the wheel waits longer than other pickers before it snaps.
    setSnapDelay(701);
    _buttonRow = keep(createRowLayout());
    _deleteButton = keep(createButton("DELETE", _fontSize));
    _emailButton = keep(createButton("EMAIL", _fontSize));
    for (engine::ui::Button* button : {_deleteButton, _emailButton}) {
        button->addTouchEventListener(
            [this](engine::Ref* sender, Widget::TouchEventType type) { onTouch(sender, static_cast<int32_t>(type)); });
        _buttonRow->addChild(button);
    }
    // The buttons' row comes first, above the wheel.
    engine::ui::Layout* frameRow = getFrameRow();
    frameRow->retain();
    getContent()->removeChild(frameRow, false);
    addToContent(_buttonRow);
    addToContent(frameRow);
    frameRow->release();
    return true;
}

float DataLogPickerViewMenu::getMenuWidth()
{
    return menus::menuWidth(ScopeState::getInstance()->screenLayout.load(), 0.9f, 0.6f, 0.5f, 480.0f);
}

void DataLogPickerViewMenu::formatLayout(engine::ui::Layout* layout)
{
    if (layout == _buttonRow) {
        MenuLayer::formatLayout(layout);
        // No mail on this platform.
        setButtonDisabled(_emailButton);
    } else if (layout == getFrameRow()) {
        PickerViewMenu::formatLayout(layout);
    } else {
        MenuLayer::formatLayout(layout);
    }
}

uint32_t DataLogPickerViewMenu::numberOfRows(uint32_t column)
{
    if (column != 0) {
        return 0;
    }
    // One pass for the whole wheel: the names are kept so that DELETE finds the file the row showed.
    _fileNames = listRegularFiles(getDataLogDirectory());
    return static_cast<uint32_t>(_fileNames.size());
}

std::string DataLogPickerViewMenu::titleForRow(uint32_t column, uint32_t row)
{
    return column == 0 && row < _fileNames.size() ? _fileNames[row] : unknownFileName;
}

std::vector<std::string> DataLogPickerViewMenu::listRegularFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        engine::log("DataLogPickerViewMenu: cannot list %s: %s", folder.c_str(), std::strerror(errno));
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (isRegularFile(folder, entry)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(directory);
    return names;
}

uint32_t DataLogPickerViewMenu::countDataLogFiles()
{
    return static_cast<uint32_t>(listRegularFiles(getDataLogDirectory()).size());
}

std::string DataLogPickerViewMenu::getDataLogFileName(uint32_t index)
{
    const std::vector<std::string> names = listRegularFiles(getDataLogDirectory());
    return index < names.size() ? names[index] : unknownFileName;
}

bool DataLogPickerViewMenu::isFileOpenInThisProcess(const std::string& path)
{
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        return false;
    }
    // The data log is written by the device side under its own lock; the system knows which files it holds.
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return false;
    }
    bool open = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        struct stat info {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && ::stat(link.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino) {
            open = true;
            break;
        }
    }
    ::closedir(descriptors);
    return open;
}

std::string DataLogPickerViewMenu::selectedFileName() const
{
    const std::vector<uint32_t> rows = getSelectedRows();
    if (rows.empty() || rows[0] >= _fileNames.size()) {
        return {};
    }
    return _fileNames[rows[0]];
}

void DataLogPickerViewMenu::onTouch(engine::Ref* sender, int32_t phase)
{
    if (phase != static_cast<int32_t>(Widget::TouchEventType::ENDED)) {
        return;
    }
    if (sender == _deleteButton) {
        if (!_awaitingAnswer) {
            // The alert calls back into this menu: it stays alive until the answer came.
            _awaitingAnswer = true;
            retain();
        }
        showAlert("Delete file", "Are you sure you want to delete this file?", this);
        setNeedsUpdate();
    } else if (sender == _emailButton) {
        // This platform has no mail operation to hand the file to.
        showAlert("Cannot send email", "Please setup Mail to send and receive email.", nullptr);
        setNeedsUpdate();
    }
}

void DataLogPickerViewMenu::alertViewLayerDidDismiss(AlertViewLayer* /*alertView*/, int buttonIndex)
{
    if (buttonIndex == 0) {
        const std::string name = selectedFileName();
        if (!name.empty()) {
            const std::string path = getDataLogDirectory() + name;
            if (isFileOpenInThisProcess(path)) {
                // Unlinking the open log would let every further row vanish with it.
                showAlert("Cannot delete file", "This file is the data log being written. Stop the data log first.",
                          nullptr);
            } else if (std::remove(path.c_str()) != 0) {
                engine::log("DataLogPickerViewMenu: cannot delete %s: %s", path.c_str(), std::strerror(errno));
            }
        }
        // The wheel is read again from the folder and starts at its first row.
        reloadData();
    }
    if (_awaitingAnswer) {
        _awaitingAnswer = false;
        release();
    }
}
