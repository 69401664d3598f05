#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Font files made at test time from the shipped caption fonts: a face under a
// name no installed font has, collections, damaged copies.
namespace FontFixtures {

// The bytes of a shipped caption font (resource folder Fonts/Captions).
QByteArray shipped(const QString& fileName);

// The font with its name table replaced: family and style (name IDs 1/16 and
// 2/17), full name and PostScript name.
QByteArray renamed(const QByteArray& font, const QString& family, const QString& style, const QString& postscript);

// A collection (.ttc) holding the fonts' faces in the given order.
QByteArray collection(const QList<QByteArray>& fonts);

// The font with the OS/2 table claiming symbols only (no Latin coverage).
QByteArray symbolOnly(const QByteArray& font);

}
