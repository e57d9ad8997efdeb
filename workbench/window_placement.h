// Placing windows on the screen: centring a dialog on its owner, and the window manager's
// decorations around a window, which a placement has to take into account.
#pragma once

class QMargins;
class QWidget;

namespace torval {

// The frame window, which owns the workbench's dialogs, message boxes and file dialogs; nullptr
// before it exists.
QWidget* DialogOwner();

// Moves `window`, keeping its size, to the centre of `parent` (the screen when nullptr):
// left = reference left + (reference width − w) / 2, top likewise, divisions truncated; a
// window then moved, as far as it fits, into the available area of the screen under that
// centre. For a window, w × h and the reference are its frame and its parent's frame, the
// window manager's decorations included. A window not shown yet is placed when it is next
// shown, once its layout has given it its size (so a dialog calls this in its constructor); a
// shown window is placed at once. Until the window manager has framed the window, its
// decorations are taken to be those of its parent's window; should they turn out otherwise,
// the window is centred again once it is framed.
void CenterWindow(QWidget* window, QWidget* parent);

// The window manager's decorations around the top-level `window` (title bar and borders), once
// the window system knows them for certain: when the window is shown on the screen. Before
// that a window may report the frame of a window manager that has not yet framed it. Returns
// false, leaving `decorations` as it is, while they are not known.
bool KnownDecorations(const QWidget& window, QMargins& decorations);

// The decorations to take for `window`: its own once known (KnownDecorations), until then those
// of the window `owner` belongs to, or of the frame window when `owner` is nullptr (the same
// window manager frames them alike), or none while neither is framed.
QMargins ExpectedDecorations(const QWidget& window, const QWidget* owner);

}  // namespace torval
