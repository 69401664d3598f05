#pragma once

#include <functional>

class QWidget;

// Keeps running work from being lost by accident: every way of quitting (the
// window's close button, Ctrl+Q, Ctrl+W on the main window, the window
// manager's close) comes here, and while work runs the user is asked once,
// "Quit Tessik?", in the main window. GUI thread only.
namespace QuitGuard {

void watch(QWidget* main, std::function<bool()> isBusy);
QWidget* mainWindow();
// True when the application may quit now: at once when idle, else only for "Quit".
bool allowsQuit();
// allowsQuit(), then quits the application.
void requestQuit();
// Ctrl+W: a secondary window closes; the main window asks to quit.
void closeKeyWindow();
// True while the question is on screen.
bool asking();
// What a granted quit does; the event loop's exit unless a test puts its own in.
void setQuitter(std::function<void()> quit);

}
