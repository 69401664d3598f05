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

  // The panel's file filter: each kind's extensions in ascending order, in
  // the given kinds' order; empty (anything) without kinds.
  QStringList patterns() const;
};

// Runs the panel modally (several files, no folders, prompt "Choose"); the
// completion gets the chosen files in the panel's order and runs only when
// the user confirmed.
void open(const Request& request, const std::function<void(const QStringList&)>& completion,
          QWidget* parent = nullptr);

// Tests answer in place of the panel; an empty function gives the panel back.
void setPanelForTesting(std::function<std::optional<QStringList>(const Request&)> panel);

}
