#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// A card floating over the window, anchored to one edge of a widget: a child
// of the anchor's window rather than a popup window, so it never grabs the
// pointer and file drops still reach the widgets inside it. It opens on the
// asked edge and flips to the opposite one when the window has no room there;
// Escape and a press anywhere else in the window close it. A press on the
// anchor only closes it, so a toggle button does not open it again at once,
// unless the anchor takes its presses itself (setAnchorTakesPresses).
// Opened from the keyboard, the focus goes into the card; closing it while the
// focus is inside gives the focus back to the anchor.
// The content is laid out at its size hint; it is re-placed whenever the
// content's layout changes or the window is resized.
class Popover : public QWidget {
  Q_OBJECT

public:
  enum class Edge { top, bottom, leading, trailing };
  enum class Align { start, center, end };

  struct Placement {
    QRect frame;  // the card, in the bounds' coordinates
    Edge edge;    // the anchor edge it ended up on

    bool operator==(const Placement&) const = default;
  };

  // Where a card of that size goes beside the anchor inside the bounds: on the
  // preferred edge, else on the opposite one when that has more room; aligned
  // along the edge and moved back inside the bounds, keeping margin from them.
  static Placement place(const QRect& anchor, QSize size, const QRect& bounds, Edge preferred, Align align,
                         int gap, int margin);

  static constexpr int gap = 6;
  static constexpr int margin = 8;
  static constexpr double radius = 12;

  explicit Popover(QWidget* content = nullptr, QWidget* parent = nullptr);
  ~Popover() override;

  QWidget* content() const { return content_; }
  // Takes ownership; the previous content is deleted.
  void setContent(QWidget* content);

  void open(QWidget* anchor, Edge edge = Edge::bottom, Align align = Align::center);
  // Closes and emits closed(); does nothing while closed.
  void dismiss();
  bool isOpen() const { return open_; }
  // A press on the anchor reaches it and leaves the popover open: the anchor
  // decides what its click does to the popover.
  void setAnchorTakesPresses(bool on) { anchorTakesPresses_ = on; }
  QWidget* anchor() const { return anchor_; }
  Edge shownEdge() const { return shown_; }
  // The card's frame in the popover's own coordinates (the rest is its shadow).
  QRect cardRect() const;
  // The open popovers, oldest first.
  static QList<Popover*> openPopovers();

signals:
  void closed();

protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void reposition();
  bool contains(QWidget* widget) const;
  void focusContent();
  void finish(bool byKeyboard);

  QWidget* content_ = nullptr;
  QPointer<QWidget> anchor_;
  QPointer<QWidget> host_;
  Edge edge_ = Edge::bottom;
  Align align_ = Align::center;
  Edge shown_ = Edge::bottom;
  bool open_ = false;
  bool anchorTakesPresses_ = false;
};
