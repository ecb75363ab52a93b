#pragma once
// Where a window keeps its placement: the registry key root + "\" + section (by default
// the product's registry root and the form's name), holding "Left", "Top", "Width",
// "Height" and "Maximized", and any named integers the window keeps beside them
// ("LastVideoViewHeight", "NotificationAreaWidth", ...).
//
// Reads never create the key; a value of the wrong type counts as missing. Writes that
// the store refuses are dropped: a lost placement never stops a window.
//
// A restored position that lies on no screen (a monitor since removed) is moved onto the
// primary screen.

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace quorvina {

class TFormPlacement {
public:
    // rootKey empty: GetRegistryRoot().
    explicit TFormPlacement(QString section, QString rootKey = QString());

    QString KeyPath() const;

    struct TStoredGeometry {
        QRect Geometry; // the window's frame-less geometry (client area on the screen)
        bool Maximized = false;
    };
    std::optional<TStoredGeometry> ReadGeometry() const;
    void WriteGeometry(const QRect &geometry, bool maximized);

    std::int32_t ReadInteger(const QString &name, std::int32_t defaultValue) const;
    void WriteInteger(const QString &name, std::int32_t value);

    // Restores the stored geometry onto the window (true when there was one).
    bool Restore(QWidget *window) const;
    // Stores the window's geometry (its normal geometry when maximized).
    void Save(const QWidget *window);
    // On the window's first showing only: fitted to its contents first when asked, then the
    // stored geometry, else centred on its screen. Later showings leave it where it is.
    void PlaceOnFirstShow(QWidget *window, bool fitFirst = false);

private:
    QString section_;
    QString root_;
    bool placed_ = false;
};

// A rectangle kept where the person can reach it: unchanged when its top strip (where a
// title bar is) lies on one of the screens; else moved into the primary screen and, when
// larger, shrunk to it.
QRect KeepOnScreens(const QRect &rect, const QList<QRect> &screens, const QRect &primary);
// The same against the screens of the running application.
QRect KeepOnScreens(const QRect &rect);

} // namespace quorvina
