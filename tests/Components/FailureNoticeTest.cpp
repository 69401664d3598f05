#include "Components/FailureNotice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

// A notice is often made before its page is placed (a page built when first
// opened): made while there is a failure to tell, it must not open a window of
// its own, which would take the activation from the program's window, and it
// shows once it is placed.
TEST(FailureNoticeTest, MadeBeforeItIsPlacedItShowsInItsParentAndNeverAsAWindow) {
  for (const bool failing : {true, false}) {
    SCOPED_TRACE(failing ? "a failure to tell" : "nothing to tell");
    QObject source;
    QString message = failing ? QStringLiteral("Tessik couldn't save the history.") : QString();
    QWidget window;
    window.resize(400, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    auto* notice = new FailureNotice(&source, &QObject::objectNameChanged, [&] { return message; });
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(notice->testAttribute(Qt::WA_WState_Created));
    EXPECT_EQ(notice->message(), message);

    auto* column = new QVBoxLayout;
    column->addWidget(notice);
    auto* page = new QWidget;
    page->setLayout(column);
    (new QVBoxLayout(&window))->addWidget(page);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(notice->window(), &window);
    EXPECT_EQ(notice->isVisible(), failing);
    EXPECT_EQ(QApplication::activeWindow(), &window);

    // Placed, it follows its message both ways.
    message = failing ? QString() : QStringLiteral("Tessik couldn't save your changes.");
    source.setObjectName(QStringLiteral("changed"));
    QCoreApplication::processEvents();
    EXPECT_EQ(notice->isVisible(), !failing);
    EXPECT_EQ(notice->message(), message);
    EXPECT_EQ(QApplication::activeWindow(), &window);
  }
}
