#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum class TextCase { original, upper, title, sentence };

QString toString(TextCase value);
std::optional<TextCase> textCaseFrom(QStringView name);

namespace TextCases {

// The case rule over the texts of one cue's words; `startsSentence` says
// whether the first word begins a sentence. Full Unicode case mapping, no locale.
QStringList apply(TextCase textCase, const QStringList& words, bool startsSentence);

// The word with its first letter upper-cased; the rest unchanged.
QString capitalized(const QString& word);

}  // namespace TextCases
