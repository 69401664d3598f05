/*
 * Sorts single code points by Unicode general category, naming control characters individually
 * because they all share one category.
 */
#include "Core/CharacterSets.h"

#include <QChar>

namespace CharacterSets {

// The no-break space U+00A0 is a space separator too, so it counts.
bool isWhitespace(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

bool isWhitespaceOrNewline(char32_t c) {
  // 0x0A to 0x0D also takes in vertical tab and form feed.
  return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isAlphanumeric(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
  }
}

}
