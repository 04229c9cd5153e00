#include "CBookmark.h"
