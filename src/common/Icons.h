#pragma once

#include <QIcon>
#include <QString>

// The pictures behind the image-list keys: "OPEN", "NEW", "DELETE", "FIND", "PRINT", "VIEWBOOKMARKS",
// "ADDBOOKMARK", "PREVIOUS", "NEXT", "SETTINGS", "FOLDER", "OPENFOLDER", "CHILD", "CODE", "NOTES",
// "USAGE", "FILES", "APP". The desktop's icon theme first, the bundled style's pictures otherwise.
namespace Icons {
QIcon icon(const QString& key);
}
