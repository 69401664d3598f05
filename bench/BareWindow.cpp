// The reference for the cold-start benchmark: a bare QApplication that shows
// an empty window and quits right after its first paint, writing the time of
// that paint as the program does.
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class Empty : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    if (painted_) return;
    painted_ = true;
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    std::fprintf(stderr, "startup %.2f first frame\n", double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6);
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
