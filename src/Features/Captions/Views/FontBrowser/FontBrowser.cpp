/*
 * Lets the user search Google's catalog or the computer's own fonts, and emits picked() with the
 * name of the chosen font. Edits and library signals schedule rebuild(), which flattens the
 * matching fonts into a list of Entry rows for the model. What changes while the rows stay the
 * same, such as progress, previews and selection, is not stored in them: the delegate asks
 * stateOf() for it at each paint. Lookups behind stateOf() are cached, and readFamilies() empties
 * the caches that depend on the installed fonts. The pages of area_ are addressed by number
 * throughout, so their order matters.
 */
#include "Features/Captions/Views/FontBrowser/FontBrowser.h"

#include "Components/CoalescedRefresh.h"
#include "Components/Hairline.h"
#include "Components/Icon.h"
#include "Components/Popover.h"
#include "Components/ScrollBars.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Core/Allo.h"
#include "Core/AlloText.h"
#include "Core/Theme.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/FontCatalog.h"
#include "Features/Captions/Fonts/GoogleFonts.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The first 10 is the space above the text, which the delegate's paint() repeats as its offset;
// the row comes to 29 in all.
constexpr double kTitleHeight = 10 + 15 + 4;
// Serves both as the height of the gap rows and as the inset at the left and right of each row.
constexpr int kListPadding = 6;

// A capsule chip of the category row.
class Chip : public QAbstractButton {
public:
  Chip(const QString& label, QWidget* parent) : QAbstractButton(parent), text_(label, TypeStyle::footnoteMedium, {}) {
    // Laid out once here; sizeHint() and paintEvent() then read the measured size.
    text_.layout();
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
  }
  // Leaves 8 on each side of the text: a label 40.3 wide gives 41 + 16 = 57.
  QSize sizeHint() const override { return QSize(int(std::ceil(text_.size().width())) + 16, 24); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) p.fillPath(Theme::pill(QRectF(rect())), Theme::fillHover);
    const QSizeF size = text_.size();
    text_.draw(p, QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
               isChecked() ? Theme::ink : Theme::textSecondary);
  }

private:
  AlloText text_;
};

// The search field's pill: the icon, the text field, its placeholder and the clear button.
class SearchPill : public QWidget {
public:
  explicit SearchPill(QWidget* parent) : QWidget(parent) {
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(new Icon(IconName::search, 13, Theme::iconMuted, this));
    field = new QLineEdit(this);
    field->setFrame(false);
    field->setFont(Allo::font(TypeStyle::callout));
    field->setAccessibleName(QStringLiteral("Search fonts"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::ink);
    palette.setColor(QPalette::Highlight, Theme::brand);
    palette.setColor(QPalette::HighlightedText, Theme::ink);
    field->setPalette(palette);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(field, 1);
    placeholder = new TextView(QStringLiteral("Search fonts"), TypeStyle::callout, Theme::textTertiary, {}, field);
    // The placeholder lies on top of the line edit, so without this a click on it would not reach
    // the field.
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    clear = new TessikIconButton(IconName::close, 12, 22, QStringLiteral("Clear"), this);
    row->addWidget(clear);
    // textChanged() also fires for setText() and clear(), so the placeholder and button stay right
    // when code changes the text.
    QObject::connect(field, &QLineEdit::textChanged, this, [this] { follow(); });
    QObject::connect(clear, &QAbstractButton::clicked, this, [this] { field->clear(); });
    // No signal has fired yet, so the state for the empty field is set by hand.
    follow();
  }

  QLineEdit* field;
  TextView* placeholder;
  TessikIconButton* clear;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Theme::pill(QRectF(rect())), Theme::fill);
  }
  // The placeholder is centred by the field's height, so it is placed again whenever the layout
  // changes.
  void resizeEvent(QResizeEvent*) override { follow(); }

private:
  // The placeholder and the clear button follow the untrimmed text.
  void follow() {
    const bool empty = field->text().isEmpty();
    placeholder->setVisible(empty);
    placeholder->resize(placeholder->sizeHint());
    placeholder->move(2, (field->height() - placeholder->height()) / 2);
    clear->setVisible(!empty);
  }
};

// "Add font file": the ghost button with the plus icon before its label.
class AddFileButton : public FilledPressButton {
public:
  explicit AddFileButton(QWidget* parent)
      : FilledPressButton(FilledPressButton::pill(), TessikButton::colors(TessikButton::Variant::ghost).rest,
                          TessikButton::colors(TessikButton::Variant::ghost).hover, parent),
        text_(QStringLiteral("Add font file"), TypeStyle::calloutMedium, {}) {
    text_.layout();
    setAccessibleName(QStringLiteral("Add font file"));
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const double side = TessikButton::sidePaddingFor(TessikButton::Size::sm);
    // The icon is 13 wide and the gap after it 6; paintLabel() uses the same figures, so change
    // them together.
    return QSize(int(std::ceil(2 * side + 13 + 6 + text_.size().width())),
                 int(TessikButton::heightFor(TessikButton::Size::sm)));
  }

protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    const QColor color = TessikButton::colors(TessikButton::Variant::ghost).label;
    // Icon, gap and text are centred as one group. The text starts 13 + 6 = 19 from the group's
    // left edge, and 6.5 is half the icon's height.
    const double width = 13 + 6 + text_.size().width();
    const double left = rect.center().x() - width / 2;
    Icon::draw(painter, QRectF(left, rect.center().y() - 6.5, 13, 13), IconName::plus, 13, color);
    text_.draw(painter, QPointF(left + 19, rect.center().y() - text_.size().height() / 2), color);
  }

private:
  AlloText text_;
};

}  // namespace

// One row of the list. Only google rows fill family and only added rows fill added; a title keeps
// its heading in name. A default Entry is a gap, which rebuild() uses for the space at both ends.
struct FontBrowser::Entry {
  enum class Kind { gap, title, google, installed, added } kind = Kind::gap;
  QString name;
  GoogleFamily family;
  FontLibrary::Added added;
};

class FontBrowser::Model : public QAbstractListModel {
public:
  explicit Model(FontBrowser* browser) : QAbstractListModel(browser), browser_(browser) {}

  void setEntries(QList<Entry> entries) {
    // A reset makes the view drop what it knows of the rows, including the scroll position, so
    // rebuild() comes here only when the rows differ.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
  }
  const QList<Entry>& entries() const { return entries_; }

  // A flat list: no row has children, so a valid parent has none to count.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(entries_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const Entry& entry = entries_[index.row()];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
      case Qt::AccessibleTextRole: return entry.name;
      case Qt::AccessibleDescriptionRole:
        // Spacing and headings have no font state to describe.
        if (entry.kind == Entry::Kind::gap || entry.kind == Entry::Kind::title) return {};
        return FontRow::accessibleValue(browser_->stateOf(entry, false));
      default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid() || index.row() >= entries_.size()) return Qt::NoItemFlags;
    const Entry::Kind kind = entries_[index.row()].kind;
    // Spacing and headings can't be selected, in step with activate(), which ignores them.
    return kind == Entry::Kind::gap || kind == Entry::Kind::title ? Qt::ItemIsEnabled
                                                                  : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }

private:
  FontBrowser* browser_;
  QList<Entry> entries_;
};

class FontBrowser::Delegate : public QStyledItemDelegate {
public:
  Delegate(FontBrowser* browser, Model* model) : QStyledItemDelegate(browser), browser_(browser), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const Entry& entry = model_->entries()[index.row()];
    // 320 is the browser's fixed width, so a row is 320 - 12 = 308 wide.
    const int width = 320 - 2 * kListPadding;
    switch (entry.kind) {
      case Entry::Kind::gap: return QSize(width, kListPadding);
      case Entry::Kind::title: return QSize(width, int(kTitleHeight));
      default: return QSize(width, int(FontRow::height));
    }
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const Entry& entry = model_->entries()[index.row()];
    // The view hands over the full width of the row; the side padding is taken off here.
    const QRectF rect = QRectF(option.rect).adjusted(kListPadding, 0, -kListPadding, 0);
    if (entry.kind == Entry::Kind::gap) return;
    if (entry.kind == Entry::Kind::title) {
      AlloText text(entry.name, TypeStyle::footnoteMedium, {});
      text.layout();
      text.draw(*painter, QPointF(rect.left() + 10, rect.top() + 10), Theme::textTertiary);
      return;
    }
    // The state is asked for at each paint, so a repaint of the viewport is enough to show new
    // progress or a loaded preview.
    FontRow::paint(*painter, rect, browser_->stateOf(entry, option.state & QStyle::State_MouseOver));
  }

private:
  FontBrowser* browser_;
  Model* model_;
};

// The drop highlight over the whole panel; it never takes a click.
class FontBrowser::Highlight : public QWidget {
public:
  explicit Highlight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each step of the animation asks for a repaint, which reads the new opacity.
    QObject::connect(&shown, &AnimatedValue::changed, this, [this] { update(); });
  }
  // Public so that setDropping() can set its target: 1 while a file is dragged over the panel,
  // otherwise 0.
  AnimatedValue shown{0.0};

protected:
  void paintEvent(QPaintEvent*) override {
    const double opacity = shown.toDouble();
    if (opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    QPen pen(Theme::brand, 2);
    p.setPen(pen);
    // Stroked inside: the path runs 1 pt in from the inset rectangle.
    p.drawPath(Theme::continuous(QRectF(rect()).adjusted(5, 5, -5, -5), 9));
  }
};

FontBrowser::FontBrowser(FontLibrary& library, const QString& fontName, QWidget* parent)
    : QWidget(parent), library_(library), fontName_(fontName) {
  setFixedSize(320, 500);
  setAcceptDrops(true);
  refresh_ = new CoalescedRefresh(this, [this] { rebuild(); });
  // The picker is held as a function that takes the parent and a callback. open() returns at once,
  // so the files arrive later through done; when the dialog is cancelled, done is not called. The
  // dialog deletes itself on closing.
  chooseFiles_ = [](QWidget* parent, std::function<void(const QStringList&)> done) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Add font file"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Fonts (*.ttf *.otf *.ttc *.TTF *.OTF *.TTC)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [done](const QStringList& files) { done(files); });
    dialog->open();
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(12, 12, 12, 12);
  headerColumn->setSpacing(10);
  sourceSwitch_ = new SegmentedSwitch(
      {{QVariant(int(FontLists::FontSource::google)), QStringLiteral("Google Fonts"), std::nullopt},
       {QVariant(int(FontLists::FontSource::mac)), QStringLiteral("On this computer"), std::nullopt}},
      QVariant(int(source_)), [this](const QVariant& value) { setSource(FontLists::FontSource(value.toInt())); },
      header);
  sourceSwitch_->setFillsWidth(true);
  headerColumn->addWidget(sourceSwitch_);
  auto* pill = new SearchPill(header);
  search_ = pill->field;
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh_->schedule(); });
  // Return goes straight to pickFirst(), which searches again by itself and does not wait for the
  // scheduled rebuild.
  connect(search_, &QLineEdit::returnPressed, this, [this] { pickFirst(); });
  headerColumn->addWidget(pill);
  chipRow_ = new QWidget(header);
  auto* chipLine = new QHBoxLayout(chipRow_);
  chipLine->setContentsMargins(0, 0, 0, 0);
  chipLine->setSpacing(4);
  for (const FontLists::Chip& chip : FontLists::chips()) {
    auto* button = new Chip(chip.label, chipRow_);
    // The category is copied into the handler, because chip is only a reference that ends with the
    // loop step.
    connect(button, &QAbstractButton::clicked, this, [this, value = chip.category] { setCategory(value); });
    chipLine->addWidget(button);
    // rebuild() matches these to FontLists::chips() by index, so the order must stay the same.
    chips_.append(button);
  }
  chipLine->addStretch(1);
  headerColumn->addWidget(chipRow_);
  column->addWidget(header);
  column->addWidget(new Hairline(this));

  // The pages get their numbers from the order they are added in: 0 loading, 1 failed, 2 empty, 3
  // list. rebuild(), shown(), onScreen(), emptyText() and rowNames() all use these numbers, so a
  // new page belongs at the end.
  area_ = new QStackedWidget(this);
  auto* loading = new QWidget(area_);
  auto* loadingColumn = new QVBoxLayout(loading);
  auto* spinner = new TessikSpinner(Theme::textSecondary, 18, loading);
  spinner->setAccessibleName(QStringLiteral("Loading fonts"));
  loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
  area_->addWidget(loading);

  auto* failed = new QWidget(area_);
  auto* failedColumn = new QVBoxLayout(failed);
  failedColumn->addStretch(1);
  failedColumn->setSpacing(10);
  failedColumn->addWidget(new TextView(QStringLiteral("Couldn't load Google Fonts"), TypeStyle::callout,
                                       Theme::textSecondary, {}, failed),
                          0, Qt::AlignHCenter);
  auto* retry = new TessikButton(QStringLiteral("Try again"), TessikButton::Variant::secondary,
                                 TessikButton::Size::sm, failed);
  // The handler changes no page itself; a new state comes back through the library's signals and
  // rebuild().
  connect(retry, &QAbstractButton::clicked, this, [this] { library_.loadCatalog(); });
  failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
  failedColumn->addStretch(1);
  area_->addWidget(failed);

  auto* emptyPage = new QWidget(area_);
  auto* emptyColumn = new QVBoxLayout(emptyPage);
  empty_ = new TextView(QString(), TypeStyle::callout, Theme::textTertiary, {}, emptyPage);
  emptyColumn->addWidget(empty_, 0, Qt::AlignCenter);
  area_->addWidget(emptyPage);

  list_ = new QListView(area_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows are not selected by the view. A click goes to activate(), and the selected look comes
  // from stateOf(), which compares with the current font.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  // Together with mouse tracking this makes the view report the row under the pointer, which the
  // delegate reads as State_MouseOver.
  list_->viewport()->setAttribute(Qt::WA_Hover);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  ScrollBars::apply(list_);
  // Makes the view emit customContextMenuRequested(). For a scroll area the point is in viewport
  // coordinates, which showMenu() counts on.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  model_ = new Model(this);
  list_->setModel(model_);
  list_->setItemDelegate(new Delegate(this, model_));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index.row()); });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });
  area_->addWidget(list_);
  column->addWidget(area_, 1);

  column->addWidget(new Hairline(this));
  auto* footer = new QWidget(this);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(8, 8, 8, 8);
  auto* add = new AddFileButton(footer);
  connect(add, &QAbstractButton::clicked, this, [this] { chooseFiles(); });
  footerRow->addWidget(add);
  footerRow->addStretch(1);
  column->addWidget(footer);

  highlight_ = new Highlight(this);
  // The browser has a fixed size, so the geometry is set only once. raise() puts the highlight
  // above the widgets made before it.
  highlight_->setGeometry(rect());
  highlight_->raise();

  // These changes touch only the catalog, its state or the rows, so a rebuild is enough; the
  // caches of installed fonts stay valid.
  for (auto signal : {&FontLibrary::catalogChanged, &FontLibrary::catalogStateChanged, &FontLibrary::installingChanged,
                      &FontLibrary::failuresChanged, &FontLibrary::addedChanged})
    connect(&library_, signal, this, [this] { refresh_->schedule(); });
  connect(&library_, &FontLibrary::revisionChanged, this, [this] {
    // showEvent() may have read this revision already, and then there is nothing new to fetch.
    if (library_.revision() == revision_) return;
    readFamilies();
    refresh_->schedule();
  });
  // Only the number is noted here. families_ is filled by showEvent(), or by a revision change
  // that comes earlier.
  revision_ = library_.revision();
  rebuild();
}

FontBrowser::~FontBrowser() = default;

void FontBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  library_.loadCatalog();
  // Reads the families at each show and rebuilds directly, without waiting for the scheduler, so
  // the rows are current when the panel appears.
  readFamilies();
  rebuild();
  // Typing goes to the search field from the start.
  search_->setFocus();
}

void FontBrowser::readFamilies() {
  revision_ = library_.revision();
  families_ = FontCatalog::families();
  // Both caches hold answers about installed fonts, which a new revision can change. previews_ is
  // kept, as it holds catalog samples and not installed fonts.
  installed_.clear();
  display_.clear();
}

void FontBrowser::setFontName(const QString& fontName) {
  if (fontName_ == fontName) return;
  fontName_ = fontName;
  refresh_->schedule();
}

// Rows are named by family while fontName_ names a face, so the face is looked up for its family.
// A name without a known face is used as it is.
QString FontBrowser::currentFamily() const {
  CaptionFonts::registration();
  const std::optional<CaptionFonts::Face> face = CaptionFonts::face(fontName_);
  return face ? face->family : fontName_;
}

void FontBrowser::setSource(FontLists::FontSource source) {
  if (source_ == source) return;
  // Set before the switch is told, so if the switch reports the value back, the test above ends
  // the round.
  source_ = source;
  sourceSwitch_->setValue(QVariant(int(source)));
  refresh_->schedule();
}

QString FontBrowser::query() const { return search_->text(); }

// Goes through the line edit, whose textChanged() signal schedules the rebuild.
void FontBrowser::setQuery(const QString& query) { search_->setText(query); }

// There is no test for an unchanged category, and none should be added: a click on the checked
// chip unchecks it, as with any checkable button, and the rebuild is what checks it again from
// category_.
void FontBrowser::setCategory(const std::optional<QString>& category) {
  category_ = category;
  refresh_->schedule();
}

void FontBrowser::refresh() { refresh_->schedule(); }

// Chooses the page and fills the model from the source, query and category. The rows are first
// built in a local list, so they can be compared with those on screen before the model is touched.
void FontBrowser::rebuild() {
  for (qsizetype i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(FontLists::chips()[i].category == category_);
  chipRow_->setVisible(source_ == FontLists::FontSource::google);

  QList<Entry> entries;
  const auto title = [&](const QString& text) { entries.append(Entry{Entry::Kind::title, text, {}, {}}); };
  const QString query = search_->text();
  if (source_ == FontLists::FontSource::google) {
    const FontLibrary::CatalogState state = library_.catalogState();
    if (state == FontLibrary::CatalogState::failed) {
      area_->setCurrentIndex(1);
      model_->setEntries({});
      return;
    }
    if (state != FontLibrary::CatalogState::ready) {
      area_->setCurrentIndex(library_.catalog().isEmpty() ? 0 : 3);
      model_->setEntries({});
      return;
    }
    const FontLists::GoogleResults results = FontLists::googleResults(library_.catalog(), query, category_);
    // Headings appear only when there are popular fonts to set apart. Two popular and 30 other
    // fonts give 1 + 2 + 1 + 30 = 34 rows; with no popular ones, the 30 stand alone.
    if (!results.popular.isEmpty()) title(QStringLiteral("Popular for captions"));
    for (const GoogleFamily& f : results.popular) entries.append(Entry{Entry::Kind::google, f.name, f, {}});
    if (!results.popular.isEmpty()) title(QStringLiteral("All fonts"));
    for (const GoogleFamily& f : results.rest) entries.append(Entry{Entry::Kind::google, f.name, f, {}});
  } else {
    const FontLists::MacResults results = FontLists::macResults(library_.added(), families_, query);
    // The same scheme as above, with the user's added fonts first.
    if (!results.added.isEmpty()) title(QStringLiteral("Added"));
    for (const FontLibrary::Added& a : results.added) entries.append(Entry{Entry::Kind::added, a.family, {}, a});
    if (!results.added.isEmpty()) title(QStringLiteral("All fonts"));
    for (const QString& name : results.others) entries.append(Entry{Entry::Kind::installed, name, {}, {}});
  }
  if (entries.isEmpty()) {
    empty_->setText(QStringLiteral("No fonts match \u201C") + FontLists::trimmed(query) + QStringLiteral("\u201D"));
    area_->setCurrentIndex(2);
    model_->setEntries({});
    return;
  }
  // The gaps are added after the test for no matches, which would otherwise find two rows in an
  // empty result.
  entries.prepend(Entry());
  entries.append(Entry());
  // Read before the model is reset, which loses the position.
  const int scroll = list_->verticalScrollBar()->value();
  // Rows are the same when kind and name agree in order. Progress, failures and fonts are left
  // out, because stateOf() supplies them at paint time.
  const bool sameRows = [&] {
    const QList<Entry>& old = model_->entries();
    if (old.size() != entries.size()) return false;
    for (qsizetype i = 0; i < old.size(); ++i)
      if (old[i].kind != entries[i].kind || old[i].name != entries[i].name) return false;
    return true;
  }();
  // Maps a catalog family to its row for onScreen(). A family listed twice keeps its first row.
  // This has to come before the entries are moved into the model below.
  catalogRows_.clear();
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (entries[i].kind == Entry::Kind::google && !catalogRows_.contains(entries[i].name))
      catalogRows_.insert(entries[i].name, int(i));
  if (sameRows) {
    // Only states changed (progress, installs): repaint in place, keeping the scroll position.
    list_->viewport()->update();
  } else {
    model_->setEntries(std::move(entries));
    // The page is switched only further down, so this index still tells what was showing before.
    // The position is restored only if that was the list.
    if (scroll > 0 && area_->currentIndex() == 3) list_->verticalScrollBar()->setValue(scroll);
  }
  area_->setCurrentIndex(3);
}

// Asks the catalog once for each family and remembers the answer, a no included, until
// readFamilies() clears it. This matters because it runs while rows are painted.
bool FontBrowser::installed(const QString& family) {
  auto it = installed_.constFind(family);
  if (it == installed_.constEnd()) it = installed_.insert(family, !FontCatalog::members(family).isEmpty());
  return *it;
}

std::optional<QFont> FontBrowser::displayFont(const QString& family) {
  auto it = display_.constFind(family);
  if (it == display_.constEnd()) {
    // A family without a usable font is cached as none, so the lookup is not repeated at each
    // paint.
    std::optional<QFont> font = FontCatalog::display(family, 17);
    if (font) font->setPixelSize(17);
    it = display_.insert(family, font);
  }
  return *it;
}

bool FontBrowser::onScreen(const QString& family) const {
  // Row rectangles mean something only while the panel is visible and on the list page.
  if (!isVisible() || area_->currentIndex() != 3) return false;
  const auto it = catalogRows_.constFind(family);
  return it != catalogRows_.constEnd() &&
         list_->visualRect(model_->index(*it)).intersects(list_->viewport()->rect());
}

// Gives the sample at once if it is known, otherwise asks for it and returns none, so the row is
// drawn without it for now.
std::optional<QRawFont> FontBrowser::previewOf(const GoogleFamily& family) {
  if (auto it = previews_.constFind(family.name); it != previews_.constEnd()) return *it;
  if (pendingPreviews_.contains(family.name)) return std::nullopt;
  // Marked before the request, because the answer may come during the call and its handler removes
  // the mark.
  pendingPreviews_.insert(family.name);
  // The row asks while it is drawn, so only rows on screen load. An answer
  // from the caches comes at once; one that arrives later for a row that has
  // scrolled away is dropped, and the row asks again when it comes back.
  auto asking = std::make_shared<bool>(true);
  // The flag is shared because the handler can outlive this call: true means the answer came while
  // still asking, false that it came later.
  GoogleFonts::preview(family, this, [this, asking, name = family.name](std::optional<QRawFont> font) {
    // Removed whatever the result, so a family whose sample failed or was dropped can be asked for
    // again at a later paint.
    pendingPreviews_.remove(name);
    if (!font || (!*asking && !onScreen(name))) return;
    previews_.insert(name, *font);
    // Only a late answer needs a repaint. One that comes during the call is picked up by the
    // lookup below and drawn in the paint under way.
    if (!*asking) list_->viewport()->update();
  });
  *asking = false;
  if (auto it = previews_.constFind(family.name); it != previews_.constEnd()) return *it;
  return std::nullopt;
}

FontRow::State FontBrowser::stateOf(const Entry& entry, bool hovering) {
  FontRow::State row;
  row.name = entry.name;
  row.hovering = hovering;
  // Compares families, so the row stays marked whichever face of the family is in use.
  row.selected = entry.name == currentFamily();
  if (entry.kind == Entry::Kind::google) {
    row.detail = FontLists::categoryLabel(entry.family.category);
    // An installed family is drawn in its own font and needs no sample; only the others cause a
    // preview request.
    if (installed(entry.name)) row.font = displayFont(entry.name);
    else row.preview = previewOf(entry.family);
    if (auto it = library_.installing().constFind(entry.name); it != library_.installing().constEnd())
      row.progress = *it;
    row.failed = library_.failures().contains(entry.name);
  } else {
    // Fonts on the computer have no category, download or failure to show.
    row.font = displayFont(entry.name);
  }
  return row;
}

void FontBrowser::activate(int index) {
  const QList<Entry>& entries = model_->entries();
  if (index < 0 || index >= entries.size()) return;
  // A copy, because picking emits signals that may lead to new entries in the model, and a
  // reference into the old list would then dangle.
  const Entry entry = entries[index];
  switch (entry.kind) {
    case Entry::Kind::google: pick(entry.family); break;
    case Entry::Kind::installed:
    case Entry::Kind::added: pickInstalled(entry.name); break;
    case Entry::Kind::gap:
    case Entry::Kind::title: break;
  }
}

void FontBrowser::showMenu(const QPoint& at) {
  const QModelIndex index = list_->indexAt(at);
  // Only fonts the user added can be removed, so other rows and the empty area get no menu.
  if (!index.isValid() || model_->entries()[index.row()].kind != Entry::Kind::added) return;
  // Copied for the action: popup() returns at once, and the rows may have changed by the time
  // Remove is chosen.
  const FontLibrary::Added added = model_->entries()[index.row()].added;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(QStringLiteral("Remove"), this, [this, added] { library_.remove(added); });
  menu->popup(list_->viewport()->mapToGlobal(at));
}

// Searches again with the current text and does not read the model, whose rows may still belong to
// the text before the last keystroke. The order matches the list: popular before the rest, added
// before the others.
void FontBrowser::pickFirst() {
  if (source_ == FontLists::FontSource::mac) {
    const FontLists::MacResults results = FontLists::macResults(library_.added(), families_, search_->text());
    if (!results.added.isEmpty()) pickInstalled(results.added.first().family);
    else if (!results.others.isEmpty()) pickInstalled(results.others.first());
    return;
  }
  // Until the catalog is ready, Return does nothing.
  if (library_.catalogState() != FontLibrary::CatalogState::ready) return;
  const FontLists::GoogleResults results = FontLists::googleResults(library_.catalog(), search_->text(), category_);
  if (!results.popular.isEmpty()) pick(results.popular.first());
  else if (!results.rest.isEmpty()) pick(results.rest.first());
}

void FontBrowser::pick(const GoogleFamily& family) {
  // Clicking a family again while it installs does nothing; its ring shows.
  if (library_.installing().contains(family.name)) return;
  // Numbers each choice so that only the latest one counts. If family A gets 1 and B gets 2 while
  // A still installs, A finds 2 when it finishes and stays quiet, and B is the one reported.
  const quint64 number = ++pickNumber_;
  // The font in use at the click is kept, so the closest face is sought for that one even if
  // fontName_ changes during the install.
  const QString current = fontName_;
  // The install can finish after the browser is gone, so the handler holds a guarded pointer and
  // tests it first.
  QPointer<FontBrowser> self(this);
  // False at once while the family is already installing: its row shows the ring, nothing more.
  library_.install(family, [self, number, current, name = family.name](bool ok) {
    if (!ok || !self || self->pickNumber_ != number) return;
    emit self->picked(FontCatalog::closest(name, current));
  });
}

void FontBrowser::pickInstalled(const QString& family) {
  // Raises the number so that an install still running no longer reports its family over this
  // choice.
  ++pickNumber_;
  emit picked(FontCatalog::closest(family, fontName_));
}

void FontBrowser::pickAdded(const QString& postscript) {
  ++pickNumber_;
  // Turns to the computer's fonts, where the added one is listed.
  setSource(FontLists::FontSource::mac);
  // Sent as it is, without closest(), because the added file already names one exact face.
  emit picked(postscript);
}

void FontBrowser::chooseFiles() {
  // The files arrive after the dialog closes, by which time the browser may be gone.
  QPointer<FontBrowser> self(this);
  chooseFiles_(this, [self](const QStringList& files) {
    if (!self || files.isEmpty()) return;
    if (const std::optional<QString> name = self->library_.add(files)) self->pickAdded(*name);
  });
}

bool FontBrowser::drop(const QList<QUrl>& urls) {
  // Tells whether there was a local file at all, not whether a font came out of it. Each file that
  // yields a font is picked in turn, so after several the last one stands.
  bool accepted = false;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    accepted = true;
    if (const std::optional<QString> name = library_.add({url.toLocalFile()})) pickAdded(*name);
  }
  return accepted;
}

// Applies the same local file test as drop(), so a drag is accepted on entry only if drop() will
// accept it too.
static bool hasLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

void FontBrowser::setDropping(bool on) {
  // Stops a repeated call from starting the fade again.
  if (dropping_ == on) return;
  dropping_ = on;
  highlight_->shown.setTarget(on ? 1.0 : 0.0, Motion::hover());
}

void FontBrowser::dragEnterEvent(QDragEnterEvent* event) {
  // An ignored enter event means that Qt sends no drop for this drag.
  if (!hasLocalFile(event->mimeData())) return event->ignore();
  event->acceptProposedAction();
  setDropping(true);
}

void FontBrowser::dragLeaveEvent(QDragLeaveEvent* event) {
  setDropping(false);
  QWidget::dragLeaveEvent(event);
}

void FontBrowser::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the highlight is turned off here as well.
  setDropping(false);
  if (drop(event->mimeData() ? event->mimeData()->urls() : QList<QUrl>())) event->acceptProposedAction();
  else event->ignore();
}

void FontBrowser::paintEvent(QPaintEvent*) {
  // The popover's rounded card: a square fill would cover its corners.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Theme::continuous(QRectF(rect()), Popover::radius), Theme::card);
}

FontBrowser::Shown FontBrowser::shown() const {
  switch (area_->currentIndex()) {
    case 0: return Shown::loading;
    case 1: return Shown::failed;
    case 2: return Shown::empty;
    // Page 3, the list, is the remaining case.
    default: return Shown::list;
  }
}

QString FontBrowser::emptyText() const { return area_->currentIndex() == 2 ? empty_->text() : QString(); }

QStringList FontBrowser::rowNames() const {
  QStringList names;
  if (area_->currentIndex() != 3) return names;
  for (const Entry& entry : model_->entries())
    if (entry.kind != Entry::Kind::gap) names.append(entry.kind == Entry::Kind::title ? "# " + entry.name : entry.name);
  return names;
}

std::optional<FontRow::State> FontBrowser::rowState(const QString& name) const {
  // The first font row with the name answers; headings are skipped even if their text matches.
  // stateOf() fills caches and may request a preview, so it is not const and the cast is needed.
  for (const Entry& entry : model_->entries())
    if (entry.name == name && entry.kind != Entry::Kind::title && entry.kind != Entry::Kind::gap)
      return const_cast<FontBrowser*>(this)->stateOf(entry, false);
  return std::nullopt;
}
