#pragma once

#include <QFont>
#include <QList>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Caption fonts: the shipped ones (resource folder Fonts/Captions), the ones
// the user added (<Application Support>/Fonts/Added) and the installed Google
// families (<Application Support>/Fonts/Google/<family>), registered for this
// process only, and found by PostScript name.
//
// Drawing a caption with the font a style names ("Montserrat-Black"):
//
//   QRawFont raw = CaptionFonts::rawFont(style.fontName, 64.0);  // glyph outlines, advances
//   QFont font = CaptionFonts::font(style.fontName, 64);          // QTextLayout, QPainter text
//
// Both are safe on any thread and run the one-time registration first. A name
// that nothing provides gives the substitute face; face() tells the two apart.
namespace CaptionFonts {

// One face known to the process, as the PostScript-name index holds it.
struct Face {
  QString postscript;
  QString family;  // the family name Qt's font database uses
  QString style;   // Qt's style name for the face ("Black Italic")
  int weight = 5;  // font-manager scale 0..15: 5 regular, 9 bold (see FontCatalog)
  bool italic = false;
  QString file;  // the font file the face comes from
  bool english = false;  // its languages (from the letters it covers) include "en" or "en-…"
  bool operator==(const Face&) const = default;
};

// A (PostScript name, family) pair read from a font file.
struct FaceName {
  QString postscript;
  QString family;
  bool operator==(const FaceName&) const = default;
};

// <Application Support>/Fonts, with the subfolders "Added" and "Google".
QString directory();
// "ttf", "otf", "ttc", compared with a file's extension lower-cased.
const QSet<QString>& extensions();

// Registers the shipped fonts, then every font file below directory(), once
// per process. The first caller runs it; concurrent callers wait for it; later
// calls return at once. Files added afterwards are registered by their writers.
void registration();

// The files registration() registers, in order: the shipped ones, then the
// font folder's (Added before Google by path order).
QStringList registrationFiles();

// Font files below folder at any depth (by name: any entry whose extension is
// in extensions()), sorted by full path. A missing folder gives none.
QStringList files(const QString& folder);

// Registers each file for this process, in order. A file that is damaged, empty
// or not a font is passed over with nothing registered. Registering a file again
// replaces its earlier registration.
void registerFiles(const QStringList& files);
// Drops the registration of files registered by registerFiles().
void unregisterFiles(const QStringList& files);

// The PostScript and family name of every face in the file, in the file's face
// order, read without registering it. Empty for a file that is not a well-formed
// font or cannot be read.
QList<FaceName> names(const QString& file);
// True when the bytes are a well-formed font whose every face has names; what
// downloads are checked with before they are kept.
bool isFont(const QByteArray& bytes);

// The folder name (and file-name stem) of a family on disk: runs of characters
// that are not letters, marks or digits become one "-", none at either end.
QString folderName(const QString& family);

// The face with this PostScript name among the registered fonts (earlier
// registrations win), else among the system's fonts; none when nothing has it.
std::optional<Face> face(const QString& postscript);
// Every face the process knows: registered faces first, then the system's.
QList<Face> faces();
// The faces of one family, in the same order: what faces() holds of it, found
// without going through every face.
QList<Face> faces(const QString& family);

// The font for a PostScript name at a pixel size, unhinted (caption outlines
// scale exactly). An unknown name gives the substitute sans-serif face.
QFont font(const QString& postscript, int pixelSize);
QRawFont rawFont(const QString& postscript, qreal pixelSize);

// The PostScript name of the face a raw font was loaded from.
QString postScriptName(const QRawFont& font);

}
