/*
 * Creates one shared pool, never deleted, so exit doesn't wait in its destructor.
 */
#include "Core/Background.h"

namespace Background {

QThreadPool& pool() {
  static QThreadPool* instance = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(64);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *instance;
}

}
