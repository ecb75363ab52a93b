/*
 * Passes each address straight to QDesktopServices and returns its result.
 */
#include "platform/gui/NVDesktopOpenerQt.h"

#include <QDesktopServices>

namespace quorvina {

bool TQtDesktopOpener::OpenUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

} // namespace quorvina
