#pragma once
// What the main window is loaded with besides its panel: menu 128, the
// accelerator table 128 and icon 128.
//
// The menu "ファイル(&F)" holds the two settings commands, enabled only while
// the monitor is idle, worked out each time the menu drops down, and the
// exit; "ヘルプ(&H)" holds the version box. The accelerators work while the
// keyboard focus is in the main window; most of them reach no handler.
//
// Each command is an action of the frame named by its command id
// ("ID_SETTINGS", "ID_FILE_OPEN", ...); the menus are "menuFile" and "menuHelp".
namespace nimbrel {

class CMainFrame;

void LoadFrameResources(CMainFrame& frame);

} // namespace nimbrel
