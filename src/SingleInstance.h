#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

// One copy of the application per user: the first start holds a lock file and
// listens on a local socket; a later start hands its files to it and exits.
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

  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};
