// whisper-cli's full JSON transcript: words with text and finite, ordered
// times (as the word timing and the caption document need), or "unreadable".
#include "Core/TranscriptionError.h"
#include "Core/WhisperTranscript.h"
#include "FuzzTarget.h"

#include <cmath>

TESSIK_FUZZ_TARGET(WhisperJson) {
  WhisperResult result;
  try {
    result = WhisperRunner::parse(data);
  } catch (const TranscriptionFailure&) {
    return;
  }
  FUZZ_CHECK(!result.language.isEmpty(), "a transcript without a language");
  double previous = -1;
  for (const WhisperWord& word : result.words) {
    FUZZ_CHECK(!word.text.trimmed().isEmpty(), "an empty word");
    FUZZ_CHECK(std::isfinite(word.start) && std::isfinite(word.end), "a word with an endless time");
    FUZZ_CHECK(word.start >= 0 && word.end > word.start, "a word that ends before it starts");
    FUZZ_CHECK(word.start > previous, "words out of order");
    previous = word.start;
  }
}
