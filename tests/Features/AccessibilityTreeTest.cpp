// Each screen of the window, read as an assistive technology reads it: the
// accessibility tree from the window down, every control in it with a role
// and a name, and the named actions doing what they say.
#include "Components/TessikDialog.h"
#include "Core/Motion.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionsView/CaptionDesk.h"
#include "Features/Captions/Views/CaptionsView/CaptionsView.h"
#include "Features/Captions/Views/FontBrowser/FontPicker.h"
#include "Features/RootView.h"

#include "Support/MediaFixtures.h"
#include "Support/ShellFixtures.h"
#include "Support/StoreFixtures.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QTest>

#include <functional>
#include <memory>

using TestSupport::waitUntil;

namespace {

// Gives the role's enum key as text, such as "Button", so that screens can name roles as strings.
// A value without a key gives an empty string.
QString roleName(QAccessible::Role role) {
  return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// Roles that count as a control even when the item is no Tab stop. The test joins this with
// Element::focusable, so an item needs only one of the two.
bool interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
      return true;
    default: return false;
  }
}

// One element of the tree as read at a moment.
struct Element {
  // Owned by Qt's accessibility cache, not by this struct, and good only while the object behind
  // it lives. The strings below are a snapshot; reading through item gives the present state.
  QAccessibleInterface* item;
  QString role;
  QString name;
  QString value;
  QStringList actions;
  bool focusable;  // a Tab stop
};

// The visible tree under an element, depth first; invisible branches are skipped.
void walk(QAccessibleInterface* item, QList<Element>& out, int depth = 0) {
  // Ends at missing or dead items, and below depth 40 so that a malformed tree cannot recurse
  // without end.
  if (!item || !item->isValid() || depth > 40) return;
  const QAccessible::State state = item->state();
  // Returning before the append drops the whole branch, including children that do not report
  // themselves as invisible.
  if (state.invisible) return;
  // The last field is false for items without a QObject behind them, and isWidgetType() must hold
  // before the static_cast. The mask tests the Tab bit: Qt::StrongFocus contains it,
  // Qt::ClickFocus does not.
  Element e{item, roleName(item->role()), item->text(QAccessible::Name), item->text(QAccessible::Value), {},
            item->object() && item->object()->isWidgetType() &&
                (static_cast<QWidget*>(item->object())->focusPolicy() & Qt::TabFocus)};
  if (QAccessibleActionInterface* actions = item->actionInterface()) e.actions = actions->actionNames();
  out.append(e);
  for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), out, depth + 1);
}

// A name for a failure message: the role, the name and the class behind it.
std::string describe(const Element& e) {
  const QObject* object = e.item->object();
  return (e.role + " '" + e.name + "' " + (object ? object->metaObject()->className() : "(item)")).toStdString();
}

class AccessibilityTreeTest : public ::testing::Test {
public:
  // Set through a static call and so shared by the whole process; TearDown puts it back for the
  // tests that follow.
  void SetUp() override { Motion::setReducesMotion(true); }
  void TearDown() override { Motion::setReducesMotion(false); }

  // Builds a new window around the shared recogniser and puts a model file in place. Must run
  // before root(), store(), desk() or tree(), which all go through shell.
  void start() {
    shell = std::make_unique<TestSupport::ShellWindow>(
        RootView::Services{StoreFixtures::Recogniser::transcriber(recogniser), {}});
    WhisperModels& models = root().models();
    // The 8 is also the length in bytes of "ggmlfake" written below, so the two belong together.
    models.setExpected(WhisperModel::balanced, {8, "unused"});
    QDir().mkpath(models.directory());
    QFile file(models.installedPath(WhisperModel::balanced));
    if (file.open(QIODevice::WriteOnly)) file.write("ggmlfake");
    // Closing flushes the buffered bytes to disk before refresh() looks at the file.
    file.close();
    models.refresh();
  }
  RootView& root() { return shell->root(); }
  CaptionStore& store() { return root().captionStore(); }
  CaptionDesk* desk() { return qobject_cast<CaptionsView*>(root().page(Tab::captions))->desk(); }
  // A failed ASSERT leaves only this function, not the test that called it; the test looks for it
  // afterwards with HasFatalFailure().
  void openTranscribed() {
    store().addFiles({MediaFixtures::video(shell->sandbox.home() + "/media", "interview", {.seconds = 2})});
    auto p = store().projects().back();
    ASSERT_TRUE(waitUntil([&] { return p->phase().kind == CaptionPhase::Kind::ready; }, 20000));
    settle();
  }
  // Drains posted events first, then waits on a condition that never holds, so that only the
  // timeout of 600 ms ends it.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Long enough for what fades in or out to settle.
    waitUntil([] { return false; }, 600);
  }
  QList<Element> tree() {
    QList<Element> all;
    walk(QAccessible::queryAccessibleInterface(shell->window.get()), all);
    return all;
  }

  std::shared_ptr<StoreFixtures::Recogniser> recogniser = std::make_shared<StoreFixtures::Recogniser>();
  // Declared after recogniser and therefore destroyed before it.
  std::unique_ptr<TestSupport::ShellWindow> shell;
};

// A named action that must be present on a screen and must change what the tree says.
struct Named {
  QString action;
  // Picks the element. The first one in tree order that passes this and also offers the action is
  // used.
  std::function<bool(const Element&)> on;
  // How the effect shows; none: the element's value changes.
  std::function<bool(AccessibilityTreeTest&)> done = {};
};

struct Screen {
  const char* name;
  std::function<void(AccessibilityTreeTest&)> open;
  // Run in this order on one window, so effects add up: "Remove" empties the project list and has
  // to come after "Edit line".
  QList<Named> named;
  QStringList headings = {};  // headings the screen marks
};

// The role must match exactly, the name only at its start, so "0:00" also finds a line whose name
// goes on with its text. Both strings are captured by value because the function outlives the
// arguments.
std::function<bool(const Element&)> roleAndName(const QString& role, const QString& name) {
  return [role, name](const Element& e) { return e.role == role && e.name.startsWith(name); };
}

}

// Gives each screen its own window, takes one snapshot of the tree for the checks on names,
// headings and decoration, then changes values and runs the named actions. The changes come last
// because they alter what the earlier checks read.
TEST_F(AccessibilityTreeTest, EveryScreenNamesItsControlsAndItsActionsWork) {
  recogniser->words = QStringList{"Hello", "there,", "welcome", "back.", "This", "is", "our", "show."};
  const Screen screens[] = {
      {"start screen", [](AccessibilityTreeTest&) {}, {}},
      {"desk with transcript",
       [](AccessibilityTreeTest& t) { t.openTranscribed(); },
       {{"Edit line", roleAndName("Grouping", "0:00"),
         [](AccessibilityTreeTest&) {
           // The line's editor opens with the focus in its text.
           QWidget* focus = QApplication::focusWidget();
           // focusWidget() is null when nothing has the focus, which counts as a failure here.
           return focus && (focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit"));
         }},
        {"Remove", roleAndName("Button", "interview"),
         [](AccessibilityTreeTest& t) { return waitUntil([&] { return t.store().projects().isEmpty(); }, 5000); }}}},
      {"style panel",
       [](AccessibilityTreeTest& t) {
         t.openTranscribed();
         t.desk()->setPanel(SidePanel::style);
         settle();
       },
       {{"Move left", roleAndName("Slider", "Position")},
        {"Move right", roleAndName("Slider", "Position")},
        {"Move up", roleAndName("Slider", "Position")},
        {"Move down", roleAndName("Slider", "Position")}},
       {"Animation", "Text"}},
      {"export dialog",
       [](AccessibilityTreeTest& t) {
         t.openTranscribed();
         QTest::keyClick(t.shell->window.get(), Qt::Key_E, Qt::ControlModifier);
         settle();
         ASSERT_TRUE(t.root().showsDialog());
       },
       {}},
      {"font browser",
       [](AccessibilityTreeTest& t) {
         t.openTranscribed();
         t.desk()->setPanel(SidePanel::style);
         settle();
         auto pickers = t.shell->window->findChildren<FontPicker*>();
         ASSERT_FALSE(pickers.isEmpty());
         pickers.first()->toggle();
         settle();
         ASSERT_TRUE(pickers.first()->browser());
       },
       {}},
      {"history", [](AccessibilityTreeTest& t) { t.root().setTab(Tab::history); settle(); }, {}},
      {"settings", [](AccessibilityTreeTest& t) { t.root().setTab(Tab::settings); settle(); }, {}, {"Files", "Captions"}},
      {"about", [](AccessibilityTreeTest& t) { t.root().showAbout(); settle(); }, {}},
      {"onboarding", [](AccessibilityTreeTest& t) { t.root().showOnboarding(); settle(); }, {}},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    start();
    screen.open(*this);
    // An ASSERT inside open() returns from that lambda only. Without this check the test would go
    // on reading a screen that never opened.
    if (HasFatalFailure()) return;
    settle();
    const QList<Element> all = tree();
    // The loops below would pass on an empty tree, so a minimum size is asked for first.
    ASSERT_GT(all.size(), 5);
    int controls = 0;
    for (const Element& e : all) {
      const bool isControl = interactive(e.item->role()) || e.focusable;
      // Something without a size (a button faded out) is nothing to read.
      if (!isControl || e.item->state().disabled || e.item->rect().isEmpty()) continue;
      ++controls;
      EXPECT_NE(e.item->role(), QAccessible::NoRole) << describe(e);
      // Client is the role Qt gives a plain QWidget by default, so it marks a custom control that
      // never set one.
      EXPECT_NE(e.item->role(), QAccessible::Client) << describe(e) << " (a focusable control without a role)";
      EXPECT_FALSE(e.name.trimmed().isEmpty()) << describe(e) << " has no name";
      for (const QString& action : e.actions) EXPECT_FALSE(action.isEmpty()) << describe(e);
    }
    // Guards against the filter above skipping everything, which would leave the names unchecked.
    EXPECT_GT(controls, 0);
    for (const QString& heading : screen.headings)
      EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Element& e) {
        return e.item->role() == QAccessible::Heading && e.name == heading;
      })) << "no heading " << heading.toStdString();
    // Decoration is hidden: no icon, mark, mascot or thumbnail is read.
    for (const Element& e : all) {
      // Null for items without a QObject; the comparison below is then false. It matches the exact
      // class name, so a subclass is not caught.
      const QObject* object = e.item->object();
      for (const char* decoration : {"Icon", "BirdMark", "LocalThumbnail", "PetSceneView", "Hairline"})
        EXPECT_FALSE(object && QLatin1String(object->metaObject()->className()) == QLatin1String(decoration))
            << describe(e) << " is read";
    }
    // Adjustable controls move both ways.
    for (const Element& e : all) {
      if (e.item->state().disabled || !e.actions.contains(QAccessibleActionInterface::increaseAction())) continue;
      SCOPED_TRACE(describe(e));
      const QString before = e.item->text(QAccessible::Value);
      // One step down, then two up, so that a control at either end still moves. With steps of 1
      // from a minimum of 0 it reads 0, then 2; from a maximum of 10 it reads 9 at once. Hence
      // either change is enough below.
      e.item->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
      settle();
      const QString lower = e.item->text(QAccessible::Value);
      e.item->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
      e.item->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
      settle();
      EXPECT_TRUE(lower != before || e.item->text(QAccessible::Value) != lower) << "stays at " << before.toStdString();
    }
    for (const Named& named : screen.named) {
      SCOPED_TRACE(named.action.toStdString());
      // Read anew, since the adjustments above and earlier actions may have added or removed
      // elements, and pointers from the old snapshot may no longer hold.
      const QList<Element> now = tree();
      auto found = std::find_if(now.begin(), now.end(),
                                [&](const Element& e) { return named.on(e) && e.actions.contains(named.action); });
      // Fatal, because found is dereferenced next.
      ASSERT_NE(found, now.end()) << "no element offers the action";
      const QString before = found->item->text(QAccessible::Value);
      found->item->actionInterface()->doAction(named.action);
      settle();
      // An action with its own check does not touch found again, which matters for "Remove", whose
      // button may be gone by now.
      if (named.done) EXPECT_TRUE(named.done(*this));
      else EXPECT_NE(found->item->text(QAccessible::Value), before);
    }
    if (root().showsDialog()) root().closeDialog();
    // Destroys the window so that the next start() begins from nothing.
    shell.reset();
  }
}
