#pragma once

#include <QString>

// The version of the SQLite library the program runs with (not the one it was built against), for
// the about box: the layers above the application's do not include SQLite's header.
namespace EngineVersion {
QString sqlite();
}
