/*
 * Fills a temporary folder with links to real tools or with shell scripts, and points the
 * program's tool lookup at it.
 */
#include "Support/HelperFolder.h"

#include "Core/Places.h"
#include "Core/ToolPaths.h"

#include <QDir>
#include <QFile>

HelperFolder::HelperFolder(bool withFfmpeg, bool withFfprobe) {
  if (withFfmpeg) QFile::link(QStringLiteral(TESSIK_REAL_FFMPEG), dir_.filePath(QStringLiteral("ffmpeg")));
  if (withFfprobe) QFile::link(QStringLiteral(TESSIK_REAL_FFPROBE), dir_.filePath(QStringLiteral("ffprobe")));
  activate();
}

// Runs before dir_ is deleted, so the lookup leaves the folder while it still exists. It returns
// to the standard folder, not to that of an enclosing HelperFolder.
HelperFolder::~HelperFolder() { ToolPaths::useFolderForTesting(Places::helperFolder()); }

QString HelperFolder::script(const QString& name, const QByteArray& body) {
  const QString file = dir_.filePath(name);
  // A linked real helper of that name goes first: writing through the link would change the real program.
  QFile::remove(file);
  QFile f(file);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write("#!/bin/sh\n" + body);
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
  activate();
  return file;
}

void HelperFolder::activate() const { ToolPaths::useFolderForTesting(dir_.path()); }
