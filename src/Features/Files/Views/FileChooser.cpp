#include "Features/Files/Views/FileChooser.h"

#include <QFileDialog>

#include <algorithm>

namespace {

std::function<std::optional<QStringList>(const FileChooser::Request&)>& testPanel() {
  static std::function<std::optional<QStringList>(const FileChooser::Request&)> panel;
  return panel;
}

}

namespace FileChooser {

QStringList Request::patterns() const {
  QStringList out;
  for (MediaKind kind : kinds) {
    QStringList sorted = extensions(kind);
    std::sort(sorted.begin(), sorted.end());
    for (const QString& ext : sorted) out << QStringLiteral("*.") + ext;
  }
  return out;
}

void open(const Request& request, const std::function<void(const QStringList&)>& completion, QWidget* parent) {
  if (testPanel()) {
    if (const auto chosen = testPanel()(request)) completion(*chosen);
    return;
  }
  QFileDialog dialog(parent, request.title);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
  const QStringList patterns = request.patterns();
  if (!patterns.isEmpty()) {
    // The upper-case spelling too, for file dialogs that match case-sensitively.
    QStringList both = patterns;
    for (const QString& p : patterns) both << p.toUpper();
    dialog.setNameFilter(request.title + QStringLiteral(" (") + both.join(u' ') + u')');
  }
  if (dialog.exec() != QDialog::Accepted) return;
  completion(dialog.selectedFiles());
}

void setPanelForTesting(std::function<std::optional<QStringList>(const Request&)> panel) {
  testPanel() = std::move(panel);
}

}
