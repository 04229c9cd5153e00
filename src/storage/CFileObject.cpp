#include "CFileObject.h"
