// The five styling sections of the style panel.
#include "Features/Captions/Views/StylePanel/StylePanel.h"

#include "Components/KitKeys.h"
#include "Components/RowStack.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikCheckbox.h"
#include "Components/TessikSelect.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Core/AppSettings.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/FontCatalog.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionControls/ColorWell.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/CaptionControls/ControlSection.h"
#include "Features/Captions/Views/CaptionControls/Reveal.h"
#include "Features/Captions/Views/CaptionControls/StepperPill.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"
#include "Features/Captions/Views/EasingEditor/EasingEditor.h"
#include "Features/Captions/Views/FontBrowser/FontPicker.h"
#include "Features/Captions/Views/StylePanel/PositionPad.h"
#include "Features/Captions/Views/StylePanel/PresetTile.h"
#include "Features/Captions/Views/StylePanel/StyleRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace {

// A check box whose label is quieter than the kit's (callout, secondary text),
// dimmed with its row.
class StyleCheck : public QAbstractButton {
public:
  // The label is held twice: setText gives it to the button base class, which Qt also uses as the
  // accessible name, while text_ is what gets painted. text_ is laid out once here, and both
  // sizeHint and paintEvent read its size later.
  StyleCheck(const QString& label, QWidget* parent = nullptr) : QAbstractButton(parent), text_(label, TypeStyle::callout, {}) {
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    text_.layout();
  }
  // Box 16, gap 7, then the label rounded up so its last pixel is not cut: a label 80.3 wide gives
  // 16 + 7 + 81 = 104. The 16 and 7 add up to the 23 where paintEvent starts the text, so the two
  // must change together.
  QSize sizeHint() const override { return {static_cast<int>(16 + 7 + std::ceil(text_.size().width())), 30}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before both draw calls, so the box and its label fade together when the row that holds
    // them is disabled.
    if (!isEnabled()) painter.setOpacity(0.4);
    // Centred in the height: at the hinted 30 the box starts at 7.
    const QRectF box(0, (height() - 16) / 2.0, 16, 16);
    TessikCheckbox::draw(painter, box, isChecked() ? 1 : 0);
    text_.draw(painter, QPointF(23, (height() - text_.size().height()) / 2), Theme::textSecondary);
  }
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
  AlloText text_;
};

// Stacks the children without margins. Null entries are skipped, and adding a widget to the layout
// hands it to the holder, so the caller has only the returned widget to place.
QWidget* vstack(int spacing, std::initializer_list<QWidget*> children) {
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* child : children)
    if (child) layout->addWidget(child);
  return holder;
}

QString integerText(double v) { return TessikSlider::integerFormat(v); }

// Enum values are stored as plain ints. The callbacks cast them back with toInt, and the refresh
// functions must pass the same int to setValue for the matching entry to be found.
template <class E>
std::vector<SelectOption> options(std::initializer_list<std::pair<E, QString>> list) {
  std::vector<SelectOption> result;
  for (const auto& [value, label] : list) result.push_back({static_cast<int>(value), label});
  return result;
}

// The family of a PostScript name, or the name itself when no font has it.
QString familyOf(const QString& fontName) {
  // The fallback keeps a style usable when its font is not found: the name then stands in for the
  // family when the weights are listed.
  if (const std::optional<CaptionFonts::Face> face = CaptionFonts::face(fontName)) return face->family;
  return fontName;
}

}

// Shows the pattern the sections share. A control's callback calls set with a title, an optional
// key and an edit of the style; a function given to onRefresh carries the style back into the
// control. The edits capture callback arguments by reference, so they are valid only while that
// callback is running and must not be stored.
ControlSection* StylePanel::buildText() {
  auto* picker = new FontPicker(FontLibrary::shared(), style().fontName);
  connect(picker, &FontPicker::picked, this, [this](const QString& name) {
    set(tr("Change Font"), std::nullopt, [&](CaptionStyle& s) { s.fontName = name; });
  });
  onRefresh([picker](const CaptionStyle& s) { picker->setFontName(s.fontName); });

  // Weight and Font edit the same field, fontName, because a weight is chosen as the name of
  // another member of the family. The list starts empty and is filled by the refresh below.
  auto* weight = new TessikSelect(tr("Weight"), style().fontName, {}, false, [this](const QVariant& v) {
    set(tr("Change Weight"), std::nullopt, [&](CaptionStyle& s) { s.fontName = v.toString(); });
  });
  // The last family is remembered so that the list is rebuilt only when the family changes, not at
  // each slider step. It sits behind a shared pointer so that copies of this function share one
  // memory. It starts empty, so the first style with a named family fills the list.
  onRefresh([weight, last = std::make_shared<QString>()](const CaptionStyle& s) mutable {
    const QString family = familyOf(s.fontName);
    if (*last != family) {
      *last = family;
      CaptionFonts::registration();
      std::vector<SelectOption> members;
      for (const FontCatalog::Member& m : FontCatalog::members(family)) members.push_back({m.name, m.style});
      weight->setOptions(std::move(members));
    }
    // Outside the check, since another weight of the same family changes the name but not the
    // options. It follows setOptions so that the new name is set against the new family's list.
    weight->setValue(s.fontName);
  });

  auto* textCase = new TessikSelect(tr("Case"), static_cast<int>(style().textCase),
                                    options<TextCase>({{TextCase::original, tr("As written")},
                                                       {TextCase::upper, tr("UPPERCASE")},
                                                       {TextCase::title, tr("Title Case")},
                                                       {TextCase::sentence, tr("Sentence case")}}),
                                    false, [this](const QVariant& v) {
                                      set(tr("Change Case"), std::nullopt,
                                          [&](CaptionStyle& s) { s.textCase = static_cast<TextCase>(v.toInt()); });
                                    });
  onRefresh([textCase](const CaptionStyle& s) { textCase->setValue(static_cast<int>(s.textCase)); });

  QWidget* main = vstack(0, {
      new ControlRow(tr("Font"), picker),
      new ControlRow(tr("Weight"), weight),
      new ControlRow(tr("Size"), slider(tr("Size"), 24, 160, 1, integerText, [](const CaptionStyle& s) { return s.fontSize; },
                                        tr("Change Size"), "size", [](CaptionStyle& s, double v) { s.fontSize = v; })),
      new ControlRow(tr("Case"), textCase),
  });
  QWidget* lineSpacing = slider(tr("Line spacing"), 0.7, 2.0, 0.05, StyleRules::percent,
                                [](const CaptionStyle& s) { return s.lineSpacing; }, tr("Change Line Spacing"),
                                "lineSpacing", [](CaptionStyle& s, double v) { s.lineSpacing = v; });
  // With a single line there is nothing to space, so the slider is disabled below two lines. The
  // stored value stays and still counts in textEdited.
  onRefresh([lineSpacing](const CaptionStyle& s) { lineSpacing->setEnabled(s.maxLines >= 2); });
  // Letter spacing moves in half percents but is shown in whole ones, so neighbouring steps can
  // read the same: 0.005 and 0.01 both show 1%.
  QWidget* advanced = vstack(0, {
      new ControlRow(tr("Letter spacing"),
                     slider(tr("Letter spacing"), -0.1, 0.4, 0.005, StyleRules::percent,
                            [](const CaptionStyle& s) { return s.letterSpacing; }, tr("Change Letter Spacing"),
                            "letterSpacing", [](CaptionStyle& s, double v) { s.letterSpacing = v; })),
      new ControlRow(tr("Line spacing"), lineSpacing),
  });
  auto* section = new ControlSection(tr("Text"), main, advanced);
  section->bindSetting(QStringLiteral("captions.advanced.text"));
  // Puts back the two advanced values only; font, weight, size and case keep what was chosen.
  section->setOnReset([this] { set(tr("Reset Text"), std::nullopt, StyleRules::resetText); });
  onRefresh([section](const CaptionStyle& s) { section->setEdited(StyleRules::textEdited(s)); });
  return section;
}

// Words per line and Line length both write maxCharactersPerLine. A press on the stepper replaces
// a length set by hand with the one that suits the new word count, while moving the length slider
// leaves the word count alone.
ControlSection* StylePanel::buildLayout() {
  auto* words = new StepperPill(
      tr("Words per line"), {}, true, true,
      [this] {
        set(tr("Change Words per Line"), std::nullopt, [](CaptionStyle& s) {
          // The step is taken from the style as it is when the edit runs, not from a value
          // captured when the panel was built. Going from 4 words to 3 also sets the length to 21
          // characters.
          s.maxWordsPerLine -= 1;
          s.maxCharactersPerLine = StyleRules::charactersForWords(s.maxWordsPerLine);
        });
      },
      [this] {
        set(tr("Change Words per Line"), std::nullopt, [](CaptionStyle& s) {
          // Nothing is clamped here; the limits set in the refresh below keep the count in range.
          // From 6 words upward the length stays at 42, so 6 to 7 changes the word count alone.
          s.maxWordsPerLine += 1;
          s.maxCharactersPerLine = StyleRules::charactersForWords(s.maxWordsPerLine);
        });
      });
  onRefresh([words](const CaptionStyle& s) {
    words->setValue(QString::number(s.maxWordsPerLine));
    // The first flag turns false at 1 word and the second at 10. The two edits above rely on this,
    // as they would otherwise step past the range 1 to 10.
    words->setLimits(s.maxWordsPerLine > 1, s.maxWordsPerLine < 10);
  });

  auto* lines = new SegmentedSwitch({{1, tr("One"), {}}, {2, tr("Two"), {}}}, style().maxLines, [this](const QVariant& v) {
    set(tr("Change Lines"), std::nullopt, [&](CaptionStyle& s) { s.maxLines = v.toInt(); });
  });
  onRefresh([lines](const CaptionStyle& s) { lines->setValue(s.maxLines); });

  auto* pad = new PositionPad(style().horizontal, style().position, 16.0 / 9, {}, [this](double x, double y) {
    // With the setting on, the project gets a shift rather than a position: dragging from 0.5 to
    // 0.6 passes 0.1. The shift has to be worked out from the style before anything moves. With it
    // off, only the style's own position is written, and cues that have a place of their own keep
    // it.
    if (store_.settings().moveCaptionsTogether()) {
      const CaptionStyle& s = style();
      project_->moveAll(x - s.horizontal, y - s.position, QStringLiteral("position"));
    } else {
      set(tr("Move Captions"), QStringLiteral("position"), [&](CaptionStyle& s) {
        s.horizontal = x;
        s.position = y;
      });
    }
  });

  placedText_ = new TextView({}, TypeStyle::footnote, Theme::textSecondary, {.maxLines = 1});
  placedText_->setWraps(true);
  placedText_->setMinimumScale(0.9);
  auto* reset = new TessikButton(tr("Reset"), TessikButton::Variant::secondary, TessikButton::Size::sm);
  connect(reset, &QAbstractButton::clicked, this, [this] { project_->resetAllPlaces(); });
  placedRow_ = rowStack(12, {placedText_});
  // Relies on rowStack having made a QHBoxLayout; another layout type there would make this cast
  // invalid. The button is added with no stretch and centred on the height of the text, which may
  // wrap.
  static_cast<QHBoxLayout*>(placedRow_->layout())->addWidget(reset, 0, Qt::AlignVCenter);

  // Unlike the other refresh functions here, this one also reads the project: its media, output
  // size and cues. The pad is therefore only as current as the last refresh, even when the style
  // itself has not changed.
  onRefresh([this, pad](const CaptionStyle& s) {
    pad->setPosition(s.horizontal, s.position);
    // 16:9 stands in when there is no media, no video or no usable output size, and the size check
    // also prevents a division by zero. A 1080 by 1920 output gives 0.5625, an upright pad.
    double aspect = 16.0 / 9;
    if (project_->media() && project_->media()->hasVideo) {
      const QSizeF out = project_->outputSize();
      if (out.width() > 0 && out.height() > 0) aspect = out.width() / out.height();
    }
    pad->setAspect(aspect);
    QList<CaptionPlace> others;
    QSet<CaptionPlace> seen;
    int placed = 0;
    // Counts captions and places separately. Three cues with a place of their own, two of them
    // sharing one, give placed = 3 for the text but two entries in others for the pad. The set
    // only answers whether a place was seen; the list keeps them in cue order.
    for (const TimedCue& cue : project_->derived().timeline.cues) {
      if (!cue.place) continue;
      ++placed;
      if (!seen.contains(*cue.place)) {
        seen.insert(*cue.place);
        others.push_back(*cue.place);
      }
    }
    pad->setOthers(others);
    // The row, with its Reset button, appears only while at least one cue has its own place. The
    // text counts captions, not distinct places, and one caption needs its own wording.
    Reveal::setShown(placedRow_, placed > 0);
    placedText_->setText(placed == 1 ? tr("1 caption doesn't follow this position")
                                     : tr("%1 captions don't follow this position").arg(placed));
  });

  QWidget* main = vstack(0, {new ControlRow(tr("Words per line"), words), new ControlRow(tr("Lines"), lines),
                             new ControlRow(tr("Position"), pad), placedRow_});
  QWidget* advanced = vstack(0, {new ControlRow(
      tr("Line length"), slider(tr("Line length"), 10, 42, 1, integerText,
                                [](const CaptionStyle& s) { return double(s.maxCharactersPerLine); }, tr("Change Line Length"),
                                "lineLength", [](CaptionStyle& s, double v) {
                                  // Rounds rather than truncates, because a slider value such as
                                  // 29.999 should become 30 and a bare cast would make it 29.
                                  s.maxCharactersPerLine = static_cast<int>(std::lround(v));
                                }))});
  // This section sets no reset action and no edited mark, unlike the other four.
  auto* section = new ControlSection(tr("Layout"), main, advanced);
  section->bindSetting(QStringLiteral("captions.advanced.layout"));
  return section;
}

ControlSection* StylePanel::buildColors() {
  auto* box = new StyleCheck(tr("Box behind word"));
  // Listens to clicked, not toggled: Qt sends clicked for a user's click but not for the
  // setChecked call in the refresh. With toggled, refreshing the panel could start a new edit.
  connect(box, &QAbstractButton::clicked, this, [this](bool on) {
    set(tr("Change Word Box"), std::nullopt, [&](CaptionStyle& s) { s.highlightBox = on; });
  });
  QWidget* highlightWell = colorWell(tr("Highlight color"), [](const CaptionStyle& s) { return s.highlightColor; },
                                     tr("Change Highlight Color"), "highlightColor",
                                     [](CaptionStyle& s, const RGBA& c) { s.highlightColor = c; });
  // The colour well and the check box share one holder so that the refresh can switch both off in
  // one call; Qt disables the children along with it.
  QWidget* highlight = rowStack(12, {highlightWell, box});
  onRefresh([box, highlight](const CaptionStyle& s) {
    box->setChecked(s.highlightBox);
    // Without a word effect no word is highlighted, so the pair is disabled. The colour and the
    // box flag stay in the style and are there again when an effect is chosen.
    highlight->setEnabled(s.words != WordEffect::none);
  });

  // Colour and width share a row, and the last item, the slider, takes the remaining width. The
  // width moves in halves, hence the text with one decimal.
  QWidget* outline = rowStack(10, {colorWell(tr("Outline color"), [](const CaptionStyle& s) { return s.outlineColor; },
                                             tr("Change Outline Color"), "outlineColor",
                                             [](CaptionStyle& s, const RGBA& c) { s.outlineColor = c; }),
                                   slider(tr("Outline width"), 0, 16, 0.5, StyleRules::oneDecimal,
                                          [](const CaptionStyle& s) { return s.outlineWidth; }, tr("Change Outline"),
                                          "outline", [](CaptionStyle& s, double v) { s.outlineWidth = v; })},
                              RowStretch::last);
  QWidget* main = vstack(0, {
      new ControlRow(tr("Text"), colorWell(tr("Text color"), [](const CaptionStyle& s) { return s.textColor; },
                                           tr("Change Text Color"), "textColor",
                                           [](CaptionStyle& s, const RGBA& c) { s.textColor = c; })),
      new ControlRow(tr("Highlight"), highlight),
      new ControlRow(tr("Outline"), outline),
  });

  auto* spoken = new TessikSwitch(tr("Spoken"), style().colorsSpokenWords);
  connect(spoken, &QAbstractButton::clicked, this, [this](bool on) {
    set(tr("Change Spoken Color"), std::nullopt, [&](CaptionStyle& s) { s.colorsSpokenWords = on; });
  });
  QWidget* spokenWell = colorWell(tr("Spoken color"), [](const CaptionStyle& s) { return s.spokenColor; },
                                  tr("Change Spoken Color"), "spokenColor",
                                  [](CaptionStyle& s, const RGBA& c) { s.spokenColor = c; });
  // Turning the switch off only disables the well. The spoken colour stays stored and comes back
  // with the switch, unless the section is reset in between.
  onRefresh([spoken, spokenWell](const CaptionStyle& s) {
    spoken->setOn(s.colorsSpokenWords);
    spokenWell->setEnabled(s.colorsSpokenWords);
  });
  // The opacity slider stops at 0.1, so upcoming words cannot be made fully invisible here. Its
  // top end, 100%, is the value colorsEdited treats as unchanged.
  QWidget* advanced = vstack(0, {
      new ControlRow(tr("Spoken"), rowStack(10, {spoken, spokenWell})),
      new ControlRow(tr("Upcoming"), slider(tr("Upcoming opacity"), 0.1, 1, 0.01, StyleRules::percent,
                                            [](const CaptionStyle& s) { return s.upcomingOpacity; },
                                            tr("Change Upcoming Opacity"), "upcomingOpacity",
                                            [](CaptionStyle& s, double v) { s.upcomingOpacity = v; })),
  });
  auto* section = new ControlSection(tr("Colors"), main, advanced);
  section->bindSetting(QStringLiteral("captions.advanced.colors"));
  // Restores the spoken switch, the spoken colour and the upcoming opacity. The text, highlight
  // and outline settings in the main part are not touched.
  section->setOnReset([this] { set(tr("Reset Word Colors"), std::nullopt, StyleRules::resetWordColors); });
  onRefresh([section](const CaptionStyle& s) { section->setEdited(StyleRules::colorsEdited(s)); });
  return section;
}

// Builds the shadow and box controls first and registers one refresh at the end, because each
// switch governs several rows in both the main and the advanced part.
ControlSection* StylePanel::buildEffects() {
  auto* shadow = new TessikSwitch(tr("Shadow"), style().shadow);
  // The flag is the state after the click, so true means the shadow was just switched on and the
  // edit is titled Add Shadow.
  connect(shadow, &QAbstractButton::clicked, this, [this](bool on) {
    set(on ? tr("Add Shadow") : tr("Remove Shadow"), std::nullopt, [&](CaptionStyle& s) { s.shadow = on; });
  });
  QWidget* strength = slider(tr("Shadow strength"), 0, 1, 0.01, StyleRules::percent,
                             [](const CaptionStyle& s) { return s.shadowStrength; }, tr("Change Shadow"), "shadow",
                             [](CaptionStyle& s, double v) { s.shadowStrength = v; });
  auto* box = new TessikSwitch(tr("Box"), style().pill);
  connect(box, &QAbstractButton::clicked, this, [this](bool on) {
    set(on ? tr("Add Box") : tr("Remove Box"), std::nullopt, [&](CaptionStyle& s) { s.pill = on; });
  });
  QWidget* boxWell = colorWell(tr("Box color"), [](const CaptionStyle& s) { return s.pillColor; }, tr("Change Box Color"),
                               "pillColor", [](CaptionStyle& s, const RGBA& c) { s.pillColor = c; });
  // Kept as whole rows, not just sliders, so that the refresh can hide the label together with its
  // control.
  auto* opacity = new ControlRow(tr("Box opacity"),
                                 slider(tr("Box opacity"), 0.1, 1, 0.01, StyleRules::percent,
                                        [](const CaptionStyle& s) { return s.pillOpacity; }, tr("Change Box Opacity"),
                                        "pillOpacity", [](CaptionStyle& s, double v) { s.pillOpacity = v; }));
  auto* corners = new ControlRow(tr("Corners"),
                                 slider(tr("Corner radius"), 0, 40, 1, integerText,
                                        [](const CaptionStyle& s) { return s.pillRadius; }, tr("Change Corners"),
                                        "pillRadius", [](CaptionStyle& s, double v) { s.pillRadius = v; }));
  QWidget* main = vstack(0, {new ControlRow(tr("Shadow"), rowStack(10, {shadow, strength}, RowStretch::last)),
                             new ControlRow(tr("Box"), rowStack(10, {box, boxWell})), opacity, corners});

  auto* shadowColor = new ControlRow(tr("Shadow color"),
                                     colorWell(tr("Shadow color"), [](const CaptionStyle& s) { return s.shadowColor; },
                                               tr("Change Shadow Color"), "shadowColor",
                                               [](CaptionStyle& s, const RGBA& c) { s.shadowColor = c; }));
  // Blur, distance and padding are factors around a standard of 1: the sliders read 100% when
  // unchanged and go up to 300%. Blur and distance may drop to 0, while padding stops at 0.2.
  auto* blur = new ControlRow(tr("Blur"), slider(tr("Shadow blur"), 0, 3, 0.05, StyleRules::percent,
                                                 [](const CaptionStyle& s) { return s.shadowBlur; },
                                                 tr("Change Shadow Blur"), "shadowBlur",
                                                 [](CaptionStyle& s, double v) { s.shadowBlur = v; }));
  auto* distance = new ControlRow(tr("Distance"), slider(tr("Shadow distance"), 0, 3, 0.05, StyleRules::percent,
                                                         [](const CaptionStyle& s) { return s.shadowDistance; },
                                                         tr("Change Shadow Distance"), "shadowDistance",
                                                         [](CaptionStyle& s, double v) { s.shadowDistance = v; }));
  auto* padding = new ControlRow(tr("Box padding"), slider(tr("Box padding"), 0.2, 3, 0.05, StyleRules::percent,
                                                           [](const CaptionStyle& s) { return s.pillPadding; },
                                                           tr("Change Box Padding"), "pillPadding",
                                                           [](CaptionStyle& s, double v) { s.pillPadding = v; }));
  QWidget* advanced = vstack(0, {shadowColor, blur, distance, padding});
  auto* section = new ControlSection(tr("Effects"), main, advanced);
  section->bindSetting(QStringLiteral("captions.advanced.effects"));
  // Restores shadow colour, blur, distance and box padding. The two switches, the shadow strength
  // and the box's colour, opacity and corners are left alone.
  section->setOnReset([this] { set(tr("Reset Effects"), std::nullopt, StyleRules::resetEffects); });
  // Copies the widget pointers, so it must come after all the rows have been created. Strength and
  // the box colour sit beside their switches and are only disabled; the rows that depend on a
  // switch are hidden whole.
  onRefresh([=](const CaptionStyle& s) {
    shadow->setOn(s.shadow);
    strength->setEnabled(s.shadow);
    box->setOn(s.pill);
    boxWell->setEnabled(s.pill);
    Reveal::setShown(opacity, s.pill);
    Reveal::setShown(corners, s.pill);
    Reveal::setShown(shadowColor, s.shadow);
    Reveal::setShown(blur, s.shadow);
    Reveal::setShown(distance, s.shadow);
    Reveal::setShown(padding, s.pill);
    // The check looks at all four advanced values whatever the switches say: a padding of 1.5
    // still marks the section as edited while the box is off.
    section->setEdited(StyleRules::effectsEdited(s));
    // With shadow and box both off, the four advanced rows are all hidden, so the advanced part
    // would have nothing to show.
    section->setAvailable(StyleRules::effectsAvailable(s));
  });
  return section;
}

ControlSection* StylePanel::buildAnimation() {
  auto* tiles = new QWidget;
  auto* grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 0, 0, 4);
  grid->setSpacing(6);
  // Created before the loop because the tiles' refresh functions use it. It gets its tiles after
  // the loop, when the list is complete.
  animationKeys_ = new RovingFocus(this);
  QList<QWidget*> animationTiles;
  int index = 0;
  for (const AnimationPreset& preset : AnimationPreset::all()) {
    // Each tile previews the user's own style with the preset laid over a copy, so building the
    // tiles changes nothing in the project.
    CaptionStyle applied = style();
    preset.apply(applied);
    auto* tile = new AnimationTile(preset, applied, false);
    // index keeps counting, so the refresh function below needs its own fixed copy. With four
    // tiles to a row, index 5 lands in row 1, column 1, counted from 0.
    const int at = index;
    animationTiles.append(tile);
    grid->addWidget(tile, index / 4, index % 4);
    grid->setColumnStretch(index % 4, 1);
    ++index;
    // The preset is captured by value: the click comes long after the loop's reference has gone.
    connect(tile, &QAbstractButton::clicked, this, [this, preset] {
      set(tr("Choose ") + preset.name + tr(" Animation"), std::nullopt, [&](CaptionStyle& s) { preset.apply(s); });
    });
    onRefresh([this, tile, preset, at](const CaptionStyle& s) {
      // Starts again from the current style at each refresh, so a change of font or colour reaches
      // the tiles as well.
      CaptionStyle copy = s;
      preset.apply(copy);
      tile->setStyle(copy);
      // Only the entrance and the word effect are compared. A preset therefore stays selected
      // after its exit, durations or easing have been adjusted. When no tile matches, the keyboard
      // position is left where it was.
      tile->setSelected(preset.entrance == s.entrance && preset.words == s.words);
      if (tile->selected()) animationKeys_->setCurrent(at);
    });
  }

  // The 4 must match the column count used for the grid above, or arrow keys would move to the
  // wrong tile.
  animationKeys_->setControls(animationTiles, 4);

  // The zero here and in the next two selects is only a starting value; the refresh after them
  // puts in the real choice.
  auto* in = new TessikSelect(tr("In"), 0,
                              options<CaptionEntrance>({{CaptionEntrance::none, tr("None")},
                                                        {CaptionEntrance::fade, tr("Fade")},
                                                        {CaptionEntrance::slideUp, tr("Slide up")},
                                                        {CaptionEntrance::pop, tr("Pop in")},
                                                        {CaptionEntrance::drop, tr("Drop")}}),
                              false, [this](const QVariant& v) {
                                set(tr("Change Animation"), std::nullopt, [&](CaptionStyle& s) {
                                  s.setEntrance(static_cast<CaptionEntrance>(v.toInt()));
                                });
                              });
  // The exit is assigned directly, so its tuned duration is kept. A new word effect goes through
  // chooseWords, which also replaces the word duration and amount.
  auto* out = new TessikSelect(tr("Out"), 0,
                               options<CaptionExit>({{CaptionExit::none, tr("None")},
                                                     {CaptionExit::fade, tr("Fade")},
                                                     {CaptionExit::slideDown, tr("Slide down")},
                                                     {CaptionExit::shrink, tr("Shrink")}}),
                               false, [this](const QVariant& v) {
                                 set(tr("Change Animation"), std::nullopt,
                                     [&](CaptionStyle& s) { s.exit = static_cast<CaptionExit>(v.toInt()); });
                               });
  auto* wordsSelect = new TessikSelect(tr("Words"), 0,
                                       options<WordEffect>({{WordEffect::none, tr("None")},
                                                            {WordEffect::highlight, tr("Highlight")},
                                                            {WordEffect::pop, tr("Pop")},
                                                            {WordEffect::bounce, tr("Bounce")},
                                                            {WordEffect::reveal, tr("Word by word")}}),
                                       false, [this](const QVariant& v) {
                                         set(tr("Change Animation"), std::nullopt, [&](CaptionStyle& s) {
                                           StyleRules::chooseWords(s, static_cast<WordEffect>(v.toInt()));
                                         });
                                       });
  onRefresh([in, out, wordsSelect](const CaptionStyle& s) {
    in->setValue(static_cast<int>(s.entrance));
    out->setValue(static_cast<int>(s.exit));
    wordsSelect->setValue(static_cast<int>(s.words));
  });
  QWidget* main = vstack(0, {tiles, new ControlRow(tr("In"), in), new ControlRow(tr("Out"), out),
                             new ControlRow(tr("Words"), wordsSelect)});

  // In.
  auto* easing = new TessikSelect(tr("Easing"), 0,
                                  options<CaptionEasing>({{CaptionEasing::linear, tr("Linear")},
                                                          {CaptionEasing::easeOut, tr("Ease out")},
                                                          {CaptionEasing::easeInOut, tr("Ease in and out")},
                                                          {CaptionEasing::overshoot, tr("Overshoot")},
                                                          {CaptionEasing::spring, tr("Spring")},
                                                          {CaptionEasing::custom, tr("Custom")}}),
                                  false, [this](const QVariant& v) {
                                    set(tr("Change Easing"), std::nullopt, [&](CaptionStyle& s) {
                                      StyleRules::chooseEasing(s, static_cast<CaptionEasing>(v.toInt()));
                                    });
                                  });
  // The sample function owns a copy of the style, so the editor can call it at any time. That copy
  // never changes, which is why each refresh hands the editor a new function.
  auto* editor = new EasingEditor(StyleRules::handles(style()), style().entranceDuration,
                                  [copy = style()](double t) { return copy.entranceEase(t); },
                                  [this](const EasingCurve& curve) {
                                    set(tr("Change Curve"), QStringLiteral("entranceCurve"), [&](CaptionStyle& s) {
                                      // Curve and easing must change in one edit. If the easing
                                      // stayed Ease out, handles would go on returning that named
                                      // curve and the next refresh would undo the drag.
                                      // chooseEasing is not used here, because it would overwrite
                                      // the dragged curve with the named one.
                                      s.entranceCurve = curve;
                                      s.entranceEasing = CaptionEasing::custom;
                                    });
                                  });
  // These two rows are for the spring alone. Choosing an easing sets them back to 0.2 and 3, shown
  // as 20% and 3.0, even when Spring is chosen again.
  auto* bounce = new ControlRow(tr("Bounce"), slider(tr("Bounce"), 0, 0.6, 0.01, StyleRules::percent,
                                                     [](const CaptionStyle& s) { return s.springBounce; },
                                                     tr("Change Bounce"), "springBounce",
                                                     [](CaptionStyle& s, double v) { s.springBounce = v; }));
  auto* stiffness = new ControlRow(tr("Stiffness"), slider(tr("Stiffness"), 1.5, 6, 0.1, StyleRules::oneDecimal,
                                                           [](const CaptionStyle& s) { return s.springStiffness; },
                                                           tr("Change Stiffness"), "springStiffness",
                                                           [](CaptionStyle& s, double v) { s.springStiffness = v; }));
  // Builds a percent row for any double field of the style. The member pointer is captured by
  // value, since the reading and writing functions live on after this call.
  const auto amount = [this](const QString& label, double lower, double upper, const QString& key,
                             double CaptionStyle::*field) {
    return new ControlRow(label, slider(label, lower, upper, 0.01, StyleRules::percent,
                                        [field](const CaptionStyle& s) { return s.*field; }, tr("Change ") + label, key,
                                        [field](CaptionStyle& s, double v) { s.*field = v; }));
  };
  // Distance and Start size are two views of the one field entranceAmount, with different ranges:
  // 0.05 to 2 as a distance, 0 to 0.95 as a size. They share a key too, and the refresh shows at
  // most one of them.
  auto* distance = amount(tr("Distance"), 0.05, 2, "entranceAmount", &CaptionStyle::entranceAmount);
  auto* startSize = amount(tr("Start size"), 0, 0.95, "entranceAmount", &CaptionStyle::entranceAmount);
  auto* inGroup = new MotionGroup(
      tr("In"), vstack(0, {new ControlRow(tr("Duration"),
                                          slider(tr("In duration"), 0.05, 1.5, 0.01, StyleRules::seconds,
                                                 [](const CaptionStyle& s) { return s.entranceDuration; },
                                                 tr("Change In Duration"), "entranceDuration",
                                                 [](CaptionStyle& s, double v) { s.entranceDuration = v; })),
                           new ControlRow(tr("Easing"), easing), editor, bounce, stiffness, distance, startSize}));
  // An exit has just a duration to tune: no easing, curve or amount row is offered for it.
  auto* outGroup = new MotionGroup(
      tr("Out"), vstack(0, {new ControlRow(tr("Duration"),
                                           slider(tr("Out duration"), 0.05, 1.5, 0.01, StyleRules::seconds,
                                                  [](const CaptionStyle& s) { return s.exitDuration; },
                                                  tr("Change Out Duration"), "exitDuration",
                                                  [](CaptionStyle& s, double v) { s.exitDuration = v; }))}));
  // Grow, Height and Start size likewise share wordAmount, each with the range that suits its
  // effect. The refresh shows the one that belongs to the chosen effect.
  auto* grow = amount(tr("Grow"), 0.02, 0.5, "wordAmount", &CaptionStyle::wordAmount);
  auto* height = amount(tr("Height"), 0.02, 0.6, "wordAmount", &CaptionStyle::wordAmount);
  auto* wordStart = amount(tr("Start size"), 0, 0.98, "wordAmount", &CaptionStyle::wordAmount);
  auto* wordsGroup = new MotionGroup(
      tr("Words"), vstack(0, {new ControlRow(tr("Duration"),
                                             slider(tr("Word duration"), 0.05, 1.5, 0.01, StyleRules::seconds,
                                                    [](const CaptionStyle& s) { return s.wordDuration; },
                                                    tr("Change Word Duration"), "wordDuration",
                                                    [](CaptionStyle& s, double v) { s.wordDuration = v; })),
                              grow, height, wordStart}));
  QWidget* advanced = vstack(0, {inGroup, outGroup, wordsGroup});

  auto* section = new ControlSection(tr("Animation"), main, advanced);
  section->bindSetting(QStringLiteral("captions.advanced.animation"));
  // Runs resetMotion on the style itself, where chooseWords runs it on a copy and takes over just
  // two of the results.
  section->setOnReset([this] { set(tr("Reset Motion"), std::nullopt, [](CaptionStyle& s) { s.resetMotion(); }); });
  onRefresh([=](const CaptionStyle& s) {
    easing->setValue(static_cast<int>(s.entranceEasing));
    editor->setHandles(StyleRules::handles(s));
    editor->setDuration(s.entranceDuration);
    // Takes a copy because s is a reference passed in for this refresh, while the editor may call
    // the function later.
    editor->setSample([copy = s](double t) { return copy.entranceEase(t); });
    const bool spring = s.entranceEasing == CaptionEasing::spring;
    Reveal::setShown(bounce, spring);
    Reveal::setShown(stiffness, spring);
    // Slide up and Drop have a distance to travel and Pop in has a size to start from; Fade shows
    // neither row.
    Reveal::setShown(distance, s.entrance == CaptionEntrance::slideUp || s.entrance == CaptionEntrance::drop);
    Reveal::setShown(startSize, s.entrance == CaptionEntrance::pop);
    // A group is hidden as a whole when its part of the animation is off, whatever the state of
    // the rows inside it.
    Reveal::setShown(inGroup, s.entrance != CaptionEntrance::none);
    Reveal::setShown(outGroup, s.exit != CaptionExit::none);
    // Uses moves rather than a comparison with none, so an effect that does not move gets no
    // group. The three group conditions are the ones animationAvailable joins with or, so the
    // advanced part is available exactly when at least one group is shown; change them together.
    Reveal::setShown(wordsGroup, moves(s.words));
    Reveal::setShown(grow, s.words == WordEffect::pop);
    Reveal::setShown(height, s.words == WordEffect::bounce);
    Reveal::setShown(wordStart, s.words == WordEffect::reveal);
    section->setEdited(s.hasCustomMotion());
    section->setAvailable(StyleRules::animationAvailable(s));
  });
  return section;
}
