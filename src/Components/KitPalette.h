#pragma once

class QApplication;
class QMenu;
class QPalette;

// The dark palette under the few stock widgets (menus, scroll bars, file
// dialogs), so they sit in the kit's colours.
namespace KitPalette {

QPalette palette();
// Fusion style with the kit's palette and UI typeface for the whole application.
void apply(QApplication& app);
void applyToMenu(QMenu& menu);

}
