#pragma once

#include <QString>
#include <QTemporaryDir>

// A stand-in helper folder: the real ffmpeg and ffprobe (linked), plus scripts
// in place of helpers that cannot run here. Active for its lifetime; the
// build's own helper folder comes back afterwards.
class HelperFolder {
public:
  explicit HelperFolder(bool withFfmpeg = true, bool withFfprobe = true);
  ~HelperFolder();
  HelperFolder(const HelperFolder&) = delete;
  HelperFolder& operator=(const HelperFolder&) = delete;

  QString path() const { return dir_.path(); }
  // Writes an executable /bin/sh script named name (in place of a linked real
  // helper of that name) and returns its path.
  QString script(const QString& name, const QByteArray& body);
  // Makes the current contents visible to the program (the lookup is cached).
  void activate() const;

private:
  QTemporaryDir dir_;
};
