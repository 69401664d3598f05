// The reference for the cold-start benchmark: a bare QApplication that shows
// an empty window and quits right after its first paint.
#include <QApplication>
#include <QWidget>

namespace {

class Empty : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    if (painted_) return;
    painted_ = true;
    QMetaObject::invokeMethod(this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }

private:
  bool painted_ = false;
};

}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Empty window;
  window.resize(1280, 860);
  window.show();
  return app.exec();
}
