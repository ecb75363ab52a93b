#pragma once
// Shared non-modal windows (the picture viewer, the media player, the help viewer) that
// must stay usable while a modal window runs: Qt blocks input to every window outside
// the modal one, so when such a window is shown it becomes a child window of the active
// modal window. When that window is destroyed, it becomes a top-level window again,
// keeping its place and visibility.

class QWidget;

namespace quorvina {

// Makes the active modal window (none: no parent) the parent of the shared window,
// keeping its geometry and visibility.
void FollowActiveModalWindow(QWidget *window);
// True while the window is moved between parents: its show and hide events then are
// not a show or close of its own.
bool IsChangingParent(const QWidget *window);

} // namespace quorvina
