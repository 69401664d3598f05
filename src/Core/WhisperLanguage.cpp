/*
 * Holds the fixed table of recognition languages and answers questions about it. all() is the
 * single source: sorted() reorders a copy of it and name() searches it, while unspaced() is a
 * separate list of codes that must be spelled as in the table. Each table is built on first use
 * and never changes afterwards, so the returned references stay valid and can be read from several
 * threads.
 */
#include "Core/WhisperLanguage.h"

#include <algorithm>

namespace WhisperLanguage {

const QList<Language>& all() {
  // The codes are the recogniser's and not always two-letter ISO ones: Javanese is "jw" where ISO
  // 639-1 has "jv", and Hawaiian "haw" and Cantonese "yue" have three letters. Code that handles
  // them must not assume a length of two. An entry added here also shows up in sorted() and
  // name(), but a language written without spaces must be added to unspaced() too.
  static const QList<Language> table{
      {QStringLiteral("en"), QStringLiteral("English")},
      {QStringLiteral("zh"), QStringLiteral("Chinese")},
      {QStringLiteral("de"), QStringLiteral("German")},
      {QStringLiteral("es"), QStringLiteral("Spanish")},
      {QStringLiteral("ru"), QStringLiteral("Russian")},
      {QStringLiteral("ko"), QStringLiteral("Korean")},
      {QStringLiteral("fr"), QStringLiteral("French")},
      {QStringLiteral("ja"), QStringLiteral("Japanese")},
      {QStringLiteral("pt"), QStringLiteral("Portuguese")},
      {QStringLiteral("tr"), QStringLiteral("Turkish")},
      {QStringLiteral("pl"), QStringLiteral("Polish")},
      {QStringLiteral("ca"), QStringLiteral("Catalan")},
      {QStringLiteral("nl"), QStringLiteral("Dutch")},
      {QStringLiteral("ar"), QStringLiteral("Arabic")},
      {QStringLiteral("sv"), QStringLiteral("Swedish")},
      {QStringLiteral("it"), QStringLiteral("Italian")},
      {QStringLiteral("id"), QStringLiteral("Indonesian")},
      {QStringLiteral("hi"), QStringLiteral("Hindi")},
      {QStringLiteral("fi"), QStringLiteral("Finnish")},
      {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
      {QStringLiteral("he"), QStringLiteral("Hebrew")},
      {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
      {QStringLiteral("el"), QStringLiteral("Greek")},
      {QStringLiteral("ms"), QStringLiteral("Malay")},
      {QStringLiteral("cs"), QStringLiteral("Czech")},
      {QStringLiteral("ro"), QStringLiteral("Romanian")},
      {QStringLiteral("da"), QStringLiteral("Danish")},
      {QStringLiteral("hu"), QStringLiteral("Hungarian")},
      {QStringLiteral("ta"), QStringLiteral("Tamil")},
      {QStringLiteral("no"), QStringLiteral("Norwegian")},
      {QStringLiteral("th"), QStringLiteral("Thai")},
      {QStringLiteral("ur"), QStringLiteral("Urdu")},
      {QStringLiteral("hr"), QStringLiteral("Croatian")},
      {QStringLiteral("bg"), QStringLiteral("Bulgarian")},
      {QStringLiteral("lt"), QStringLiteral("Lithuanian")},
      {QStringLiteral("la"), QStringLiteral("Latin")},
      {QStringLiteral("mi"), QStringLiteral("Maori")},
      {QStringLiteral("ml"), QStringLiteral("Malayalam")},
      {QStringLiteral("cy"), QStringLiteral("Welsh")},
      {QStringLiteral("sk"), QStringLiteral("Slovak")},
      {QStringLiteral("te"), QStringLiteral("Telugu")},
      {QStringLiteral("fa"), QStringLiteral("Persian")},
      {QStringLiteral("lv"), QStringLiteral("Latvian")},
      {QStringLiteral("bn"), QStringLiteral("Bengali")},
      {QStringLiteral("sr"), QStringLiteral("Serbian")},
      {QStringLiteral("az"), QStringLiteral("Azerbaijani")},
      {QStringLiteral("sl"), QStringLiteral("Slovenian")},
      {QStringLiteral("kn"), QStringLiteral("Kannada")},
      {QStringLiteral("et"), QStringLiteral("Estonian")},
      {QStringLiteral("mk"), QStringLiteral("Macedonian")},
      {QStringLiteral("br"), QStringLiteral("Breton")},
      {QStringLiteral("eu"), QStringLiteral("Basque")},
      {QStringLiteral("is"), QStringLiteral("Icelandic")},
      {QStringLiteral("hy"), QStringLiteral("Armenian")},
      {QStringLiteral("ne"), QStringLiteral("Nepali")},
      {QStringLiteral("mn"), QStringLiteral("Mongolian")},
      {QStringLiteral("bs"), QStringLiteral("Bosnian")},
      {QStringLiteral("kk"), QStringLiteral("Kazakh")},
      {QStringLiteral("sq"), QStringLiteral("Albanian")},
      {QStringLiteral("sw"), QStringLiteral("Swahili")},
      {QStringLiteral("gl"), QStringLiteral("Galician")},
      {QStringLiteral("mr"), QStringLiteral("Marathi")},
      {QStringLiteral("pa"), QStringLiteral("Punjabi")},
      {QStringLiteral("si"), QStringLiteral("Sinhala")},
      {QStringLiteral("km"), QStringLiteral("Khmer")},
      {QStringLiteral("sn"), QStringLiteral("Shona")},
      {QStringLiteral("yo"), QStringLiteral("Yoruba")},
      {QStringLiteral("so"), QStringLiteral("Somali")},
      {QStringLiteral("af"), QStringLiteral("Afrikaans")},
      {QStringLiteral("oc"), QStringLiteral("Occitan")},
      {QStringLiteral("ka"), QStringLiteral("Georgian")},
      {QStringLiteral("be"), QStringLiteral("Belarusian")},
      {QStringLiteral("tg"), QStringLiteral("Tajik")},
      {QStringLiteral("sd"), QStringLiteral("Sindhi")},
      {QStringLiteral("gu"), QStringLiteral("Gujarati")},
      {QStringLiteral("am"), QStringLiteral("Amharic")},
      {QStringLiteral("yi"), QStringLiteral("Yiddish")},
      {QStringLiteral("lo"), QStringLiteral("Lao")},
      {QStringLiteral("uz"), QStringLiteral("Uzbek")},
      {QStringLiteral("fo"), QStringLiteral("Faroese")},
      {QStringLiteral("ht"), QStringLiteral("Haitian Creole")},
      {QStringLiteral("ps"), QStringLiteral("Pashto")},
      {QStringLiteral("tk"), QStringLiteral("Turkmen")},
      {QStringLiteral("nn"), QStringLiteral("Nynorsk")},
      {QStringLiteral("mt"), QStringLiteral("Maltese")},
      {QStringLiteral("sa"), QStringLiteral("Sanskrit")},
      {QStringLiteral("lb"), QStringLiteral("Luxembourgish")},
      {QStringLiteral("my"), QStringLiteral("Burmese")},
      {QStringLiteral("bo"), QStringLiteral("Tibetan")},
      {QStringLiteral("tl"), QStringLiteral("Tagalog")},
      {QStringLiteral("mg"), QStringLiteral("Malagasy")},
      {QStringLiteral("as"), QStringLiteral("Assamese")},
      {QStringLiteral("tt"), QStringLiteral("Tatar")},
      {QStringLiteral("haw"), QStringLiteral("Hawaiian")},
      {QStringLiteral("ln"), QStringLiteral("Lingala")},
      {QStringLiteral("ha"), QStringLiteral("Hausa")},
      {QStringLiteral("ba"), QStringLiteral("Bashkir")},
      {QStringLiteral("jw"), QStringLiteral("Javanese")},
      {QStringLiteral("su"), QStringLiteral("Sundanese")},
      {QStringLiteral("yue"), QStringLiteral("Cantonese")},
  };
  return table;
}

const QList<Language>& sorted() {
  // The lambda runs once, on the first call; later calls return the finished list.
  static const QList<Language> table = [] {
    // Sorting works on this copy, so the order of all() is left alone.
    QList<Language> list = all();
    // QString's < compares character codes and ignores the locale. That gives alphabetical order
    // here because the names are plain English with a capital first letter: Afrikaans, Albanian,
    // Amharic and so on.
    std::stable_sort(list.begin(), list.end(), [](const Language& a, const Language& b) { return a.name < b.name; });
    return list;
  }();
  return table;
}

const QSet<QString>& unspaced() {
  // Chinese, Japanese, Thai, Lao, Khmer, Burmese, Cantonese and Tibetan. Korean is left out
  // because it puts spaces between words. "auto" isn't a member either, so a caller needs the
  // actual language to get a useful answer.
  static const QSet<QString> codes{QStringLiteral("zh"), QStringLiteral("ja"),  QStringLiteral("th"),
                                   QStringLiteral("lo"), QStringLiteral("km"),  QStringLiteral("my"),
                                   QStringLiteral("yue"), QStringLiteral("bo")};
  return codes;
}

// A linear search with an exact, case-sensitive match: "de" gives "German", while "DE" isn't found
// and comes back as "DE". An unknown code is therefore shown as it is rather than reported as an
// error, and empty text stays empty.
QString name(const QString& code) {
  for (const Language& language : all())
    if (language.code == code) return language.name;
  return code.toUpper();
}

}
