// The layout file of a resizable dialog (root "DialogSettings"):
//   <DialogSettings EnableResize="yes" EnableSaveWinParam="yes" AlwaysCentered="no" EnableSplitter="yes">
//     <WinPos X="120" Y="80" cX="900" cY="640"/>
//     <SplitterColumns><Column width="860"/></SplitterColumns>     only with EnableSplitter "yes"
//     <SplitterRows><Row height="300"/><Row height="200"/></SplitterRows>
//   </DialogSettings>
// The options are true only for "yes" in any letter case.
#pragma once

#include "CString.h"

#include <string>
#include <vector>

namespace mq::ui {

struct CDialogLayoutSettings {
    bool bEnableResize = false;
    bool bEnableSaveWinParam = false;
    bool bAlwaysCentered = false;
    int X = 0, Y = 0, cX = 0, cY = 0;  // screen position and size
    bool bEnableSplitter = false;
    std::vector<int> columnWidths;  // splitter columns, in order
    std::vector<int> rowHeights;    // splitter rows, in order
};

// Reads the file's text. False (and `settings` unchanged) when it is not XML, nests too deep,
// has no root element or no `WinPos` element.
bool ParseDialogSettings(const std::string& bytes, CDialogLayoutSettings& settings);
bool LoadDialogSettings(const CString& path, CDialogLayoutSettings& settings);
std::string DialogSettingsDocument(const CDialogLayoutSettings& settings);
bool SaveDialogSettings(const CString& path, const CDialogLayoutSettings& settings);

// What a dialog takes when its file could not be read: resizable, saving its place, centred,
// the splitter restored exactly when the code enabled one, and the dialog's own size.
CDialogLayoutSettings DefaultDialogSettings(bool splitterEnabled, int ownWidth, int ownHeight);

// The least size of a dialog that sets none of its own: half its own size each way. Anything
// smaller leaves its controls piled up, or nothing of it but its title bar.
void DialogLeastSize(int ownWidth, int ownHeight, int& minWidth, int& minHeight);

// Whether a dialog may have the size `width` x `height`: above 0 and not below its minimum.
bool IsUsableDialogSize(int width, int height, int minWidth, int minHeight);

// The settings a dialog opens with: the file's when `loaded`, else the defaults; a saved size of
// 0 or less, or below the dialog's minimum, counts as no size: the dialog's own size.
CDialogLayoutSettings EffectiveDialogSettings(bool loaded, const CDialogLayoutSettings& read, bool splitterEnabled,
                                              int ownWidth, int ownHeight, int minWidth, int minHeight);
// The check of the saved size alone: of 0 or less, or below the minimum either way, both width
// and height become the own size.
void CheckSavedSize(CDialogLayoutSettings& settings, int ownWidth, int ownHeight, int minWidth, int minHeight);

// What a dialog that opened with `opened` writes when it closes at `shown` (its outer place and
// size on screen): the shown place and size when it saves them and the size is usable; a size
// below the minimum is never written, the place and size it opened with are kept instead.
CDialogLayoutSettings SettingsToSave(const CDialogLayoutSettings& opened, int x, int y, int width, int height,
                                     int minWidth, int minHeight);

// Brings a list of splitter pane sizes to `count` entries: extra entries are dropped, missing
// ones get `fill`.
void FitPaneSizes(std::vector<int>& sizes, int count, int fill);

}  // namespace mq::ui
