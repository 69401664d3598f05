#pragma once

#include "Features/Files/MediaKind.h"

#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

// The open panel for media files.
namespace FileChooser {

struct Request {
  std::vector<MediaKind> kinds;
  QString title;
  // Where the panel opens; open() sets it (startFolder of the last one used).
  QString startingAt;

  // The panel's file filter: each kind's extensions in ascending order, in
  // the given kinds' order; empty (anything) without kinds.
  QStringList patterns() const;
};

// The folder the panel opens in: the one files were last chosen from while it
// still exists, else the desktop's Videos folder (the XDG user folders), else home.
QString startFolder(const QString& lastUsed);

// Runs the panel modally (several files, no folders, prompt "Choose") in the
// folder last used; the completion gets the chosen files in the panel's order
// and runs only when the user confirmed. The desktop's own panel shows where
// a platform theme offers one (the XDG portal, GTK), else Qt's.
void open(const Request& request, const std::function<void(const QStringList&)>& completion,
          QWidget* parent = nullptr);

// Tests answer in place of the panel; an empty function gives the panel back.
void setPanelForTesting(std::function<std::optional<QStringList>(const Request&)> panel);

}
