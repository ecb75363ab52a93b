/*
 * Saves a window's position, size and maximized state as integers under one registry key and puts
 * them back later, correcting positions that can no longer be reached. Save and Restore translate
 * between the window and WriteGeometry or ReadGeometry, and Restore passes the rectangle through
 * KeepOnScreens before using it. PlaceOnFirstShow wraps this for the first showing and centres the
 * window when nothing usable is stored. ReadInteger and WriteInteger keep further values under the
 * same key.
 */
#include "shell/UFormPlacement.h"

#include "foundation/UProductInfo.h"
#include "platform/NVRegistry.h"
#include "shell/UViewHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quorvina {

namespace {

constexpr int kTitleStrip = 24;

// The type is checked before reading, and a registry exception is turned into an empty result, so
// callers handle one kind of missing value.
std::optional<std::int32_t> ReadInt(const TRegistry &reg, const QString &name)
{
    try {
        if (reg.GetDataType(name) == TRegDataType::Integer)
            return reg.ReadInteger(name);
    } catch (const ERegistryException &) {
    }
    return std::nullopt;
}

} // namespace

TFormPlacement::TFormPlacement(QString section, QString rootKey) : section_(std::move(section)), root_(std::move(rootKey)) {}

QString TFormPlacement::KeyPath() const
{
    // The default root is asked for on each call, not fixed at construction.
    return (root_.isEmpty() ? GetRegistryRoot() : root_) + QLatin1Char('\\') + section_;
}

std::optional<TFormPlacement::TStoredGeometry> TFormPlacement::ReadGeometry() const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(KeyPath()))
        return std::nullopt;
    const auto left = ReadInt(reg, QStringLiteral("Left"));
    const auto top = ReadInt(reg, QStringLiteral("Top"));
    const auto width = ReadInt(reg, QStringLiteral("Width"));
    const auto height = ReadInt(reg, QStringLiteral("Height"));
    // All four numbers are needed and the size must be positive, but negative positions are valid:
    // a monitor left of the primary one has them. Maximized is optional and defaults to false.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    TStoredGeometry stored;
    stored.Geometry = QRect(*left, *top, *width, *height);
    stored.Maximized = ReadInt(reg, QStringLiteral("Maximized")).value_or(0) != 0;
    return stored;
}

void TFormPlacement::WriteGeometry(const QRect &geometry, bool maximized)
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(KeyPath(), true))
            return;
        reg.WriteInteger(QStringLiteral("Left"), geometry.x());
        reg.WriteInteger(QStringLiteral("Top"), geometry.y());
        reg.WriteInteger(QStringLiteral("Width"), geometry.width());
        reg.WriteInteger(QStringLiteral("Height"), geometry.height());
        reg.WriteInteger(QStringLiteral("Maximized"), maximized ? 1 : 0);
    } catch (const ERegistryException &) {
    }
}

std::int32_t TFormPlacement::ReadInteger(const QString &name, std::int32_t defaultValue) const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(KeyPath()))
        return defaultValue;
    return ReadInt(reg, name).value_or(defaultValue);
}

// Shares the key with the geometry, so names such as "Left" or "Width" would overwrite the
// placement.
void TFormPlacement::WriteInteger(const QString &name, std::int32_t value)
{
    try {
        TRegistry reg;
        if (reg.OpenKey(KeyPath(), true))
            reg.WriteInteger(name, value);
    } catch (const ERegistryException &) {
    }
}

bool TFormPlacement::Restore(QWidget *window) const
{
    const auto stored = ReadGeometry();
    if (!stored || !window)
        return false;
    // The normal geometry is set before maximizing, so that leaving the maximized state returns to
    // it.
    window->setGeometry(KeepOnScreens(stored->Geometry));
    if (stored->Maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}

void TFormPlacement::Save(const QWidget *window)
{
    if (!window)
        return;
    const bool maximized = window->isMaximized();
    WriteGeometry(maximized ? window->normalGeometry() : window->geometry(), maximized);
}

QRect KeepOnScreens(const QRect &rect, const QList<QRect> &screens, const QRect &primary)
{
    // Only the top strip counts: a window at y = -500 with height 600 still shows its lower part,
    // yet its title bar is out of reach, so it is moved. The minimum of 1 keeps the strip
    // non-empty, as an empty rectangle intersects nothing.
    const QRect strip(rect.left(), rect.top(), std::max(1, rect.width()), std::min(kTitleStrip, std::max(1, rect.height())));
    for (const QRect &screen : screens)
        if (screen.intersects(strip))
            return rect;
    if (primary.isEmpty())
        return rect;
    QRect placed = rect;
    placed.setWidth(std::min(rect.width(), primary.width()));
    placed.setHeight(std::min(rect.height(), primary.height()));
    // Shrinking first keeps the upper bound at or above the lower one, as std::clamp requires.
    // QRect's right() is left + width - 1, hence the + 1: on a 1920 wide screen at 0, a window 800
    // wide at x = 2500 lands at 1919 - 800 + 1 = 1120.
    const int left = std::clamp(rect.left(), primary.left(), primary.right() - placed.width() + 1);
    const int top = std::clamp(rect.top(), primary.top(), primary.bottom() - placed.height() + 1);
    placed.moveTopLeft(QPoint(left, top));
    return placed;
}

QRect KeepOnScreens(const QRect &rect)
{
    if (!qGuiApp || !QGuiApplication::primaryScreen())
        return rect;
    QList<QRect> screens;
    // availableGeometry leaves out taskbars and docks, so a title strip lying wholly beneath one
    // counts as off screen.
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return KeepOnScreens(rect, screens, QGuiApplication::primaryScreen()->availableGeometry());
}

void TFormPlacement::PlaceOnFirstShow(QWidget *window, bool fitFirst)
{
    if (placed_)
        return;
    // The flag belongs to this object, not to the window, and is set even when nothing was stored.
    placed_ = true;
    // Fitting comes first so that a stored size overrides it, while a window to be centred already
    // has its final size.
    if (fitFirst)
        window->adjustSize();
    if (!Restore(window))
        CentreOnScreen(window);
}

} // namespace quorvina
