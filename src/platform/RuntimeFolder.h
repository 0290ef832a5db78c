#pragma once

#include <QString>

// The per-user folder for the program's lock and socket: $XDG_RUNTIME_DIR/tallowby, made
// with mode 0700. Empty when no private folder can be had (one owned by another user, or
// one that cannot be made).
QString TallowbyRuntimeFolder();

// The socket's file name for a window title: "/" and "%" percent-encoded, "%" alone for an
// empty title, and a hashed name for a title too long for a socket path.
QString SocketNameForTitle(const QString& folder, const QString& title);
