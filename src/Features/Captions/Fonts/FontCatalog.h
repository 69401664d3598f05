#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The installed font families (system fonts and every registered caption font)
// as the style editor, font picker and font browser offer them. Keeps no state:
// each call sees fonts registered a moment ago.
//
// Weights are on the font-manager scale 0..15 (5 regular, 9 bold), mapped from
// fontconfig's weights by one table in CaptionFonts.cpp: thin 2, extra-light 3,
// light 4, regular 5, medium 6, semi-bold 8, bold 9, extra-bold 10, black 12.
namespace FontCatalog {

// One face of an installed family.
struct Member {
  QString name;   // PostScript name: what a caption style's fontName receives
  QString style;  // "Bold Italic"; "Regular" when the font gives none
  int weight = 5;
  bool italic() const;  // the style name says "italic" or "oblique"
  bool operator==(const Member&) const = default;
};

// Family names, none beginning with ".", in locale-aware case-insensitive
// order. Runs the caption-font registration first.
QStringList families();

// The faces of a family: by weight, upright before italic, then style name.
// An unknown family gives none.
QList<Member> members(const QString& family);
// The member order above, applied to any list (stable).
QList<Member> sorted(QList<Member> members);

// The face of family that best replaces current (a PostScript name): same
// slant when the family has one, then the nearest weight, the lighter on a
// tie. An unknown family gives current unchanged.
QString closest(const QString& family, const QString& current);
// closest() over given members; targetWeight is the current face's weight,
// none when no installed font has that name (bold is assumed).
QString closestAmong(const QList<Member>& sortedMembers, const QString& current, std::optional<int> targetWeight);

// Whether the font's languages include English ("en" or "en-…"), as
// fontconfig finds them from the letters the font covers.
bool readable(const QFont& font);

// The face that shows a family's name in a list: the upright face nearest
// bold, at pointSize; none when the family has no face or it is not readable.
std::optional<QFont> display(const QString& family, double pointSize);

}
