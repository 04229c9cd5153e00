#pragma once

#include <QStringView>

// The key rule: a key is bound to its statement, never written into its text, and it must be the
// decimal text of a row's ID (digits only, a value that fits 64 bits). Anything else is refused (3075)
// before any statement runs.
qint64 dbKey(QStringView sKey);
