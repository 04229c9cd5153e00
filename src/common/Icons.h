#pragma once

#include <QIcon>
#include <QString>

// The pictures behind the image-list keys: "OPEN", "NEW", "DELETE", "FIND", "PRINT", "VIEWBOOKMARKS",
// "ADDBOOKMARK", "PREVIOUS", "NEXT", "SETTINGS", "FOLDER", "OPENFOLDER", "CHILD", "CODE", "NOTES",
// "USAGE", "FILES", "COPY", "APP". The desktop's icon theme first (freedesktop names: document-print,
// preferences-system, edit-find, edit-copy, ...), the program's own pictures otherwise; no two keys
// share a picture.
namespace Icons {
QIcon icon(const QString& key);
// Whether key's picture comes from the desktop's icon theme.
bool fromTheme(const QString& key);
} // namespace Icons
