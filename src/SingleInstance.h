#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One copy of the application per user: the first start holds a lock on a
// file and listens on a local socket; a later start hands its files to it and
// exits. The lock is the kernel's on the open file: it ends with the process,
// however that ends, and taking it writes nothing to disk.
class SingleInstance : public QObject {
  Q_OBJECT
public:
  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the running copy. False when another copy runs:
  // the files have then been handed to it (an empty list asks it to come forward).
  bool claim(const QStringList& files);

signals:
  void filesArrived(const QStringList& files);

private:
  QString folder() const;

  int lock_ = -1;
  QLocalServer* server_ = nullptr;
};
