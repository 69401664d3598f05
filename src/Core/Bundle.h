#pragma once

#include <QString>

#include <optional>

// The application's resource folder (share/tessik beside the program), found
// once per process. A missing folder means a broken installation: the process
// stops with "unable to find bundle named Tessik_Tessik".
class Bundle {
public:
  static const Bundle& module();

  QString resourcePath() const { return root_; }

  // The file name.extension in subfolder, or none when it is absent.
  std::optional<QString> url(const QString& name, const QString& extension,
                             const QString& subfolder = {}) const;

  // Tests point the process at a resource folder of their own.
  static void useFolderForTesting(const QString& folder);

private:
  explicit Bundle(QString root) : root_(std::move(root)) {}
  QString root_;
};
