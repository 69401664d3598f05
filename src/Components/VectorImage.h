#pragma once

#include <QImage>
#include <QString>

// Vector files of the resource folder rendered to images whose longer side is
// the requested size, cached per folder, name and size for the process.
// Images are rendered at twice their size (device pixel ratio 2) so they stay
// sharp on high-density screens.
namespace VectorImage {

// "Icons/x@16.0": the folder, the name and the size with its fraction.
QString key(const QString& name, const QString& folder, double size);

// Null when the file is missing, unreadable or has no positive size. With
// `templateImage` only the image's coverage is meant to count.
const QImage* load(const QString& name, const QString& folder, double size, bool templateImage);

// The coverage of a template image painted in one colour.
QImage tinted(const QImage& mask, const QColor& color);

}
