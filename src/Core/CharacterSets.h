#pragma once

// Character classes shared by the text readers.
namespace CharacterSets {

// The tab and the space separators (no line breaks).
bool isWhitespace(char32_t c);
// isWhitespace plus the line and paragraph separators and the line-break controls.
bool isWhitespaceOrNewline(char32_t c);
// Letters, marks and digits of every script.
bool isAlphanumeric(char32_t c);

}
