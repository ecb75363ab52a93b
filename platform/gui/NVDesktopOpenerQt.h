#pragma once
// The desktop behind the opening rule: QDesktopServices, which hands the address to the
// person's own browser, mail program or document viewer.

#include "platform/NVShellOpen.h"

namespace quorvina {

class TQtDesktopOpener final : public IDesktopOpener {
public:
    bool OpenUrl(const QUrl &url) override;
};

} // namespace quorvina
