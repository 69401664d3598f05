/*
 * Constructs the shared object on first use and keeps it until exit.
 */
#include "Core/AppNotifications.h"

AppNotifications& AppNotifications::shared() {
  static AppNotifications notifications;
  return notifications;
}
