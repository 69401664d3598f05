#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Display columns of caption text, and walking text by user-perceived
// characters (extended grapheme clusters).
namespace CaptionText {

// One column per character, two for East Asian wide characters.
int width(QStringView text);

// Calls `visit` with each character in order; stops early when it returns false.
void forEachCharacter(QStringView text, const std::function<bool(QStringView)>& visit);

int characterCount(QStringView text);
QStringView lastCharacter(QStringView text);

// The character's first Unicode scalar.
char32_t firstScalar(QStringView character);

// Word texts enter the model in composed form so equal-looking texts compare equal.
QString normalized(const QString& text);

}  // namespace CaptionText
